// Timing expressions: compiled from text and evaluated at given inputs.
#include "scene/TimingFunction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles a text and evaluates the result at one input. The block must come back from Validate at
// exactly its own size, so each text passed through here also checks that the compiler's output is
// accepted with no bytes left over. CTimingFunction is given a pointer to the block's bytes, so
// the vector stays alive until Evaluate has returned.
float Eval(const char* text, float x)
{
    std::vector<uint8_t> block;
    ParseTimingFunction(text, block);
    EXPECT_EQ(CTimingFunction::Validate(block.data(), block.size()), block.size()) << text;
    return CTimingFunction(block.data()).Evaluate(x);
}

struct TTimingCase
{
    const char* text;
    float x;
    float expected;
};

TEST(TimingFunction, ExpressionsEvaluateAsWritten)
{
    const TTimingCase cases[] = {
        {"function( type=LINEAR_RISE )", 0.25f, 0.25f},
        {"function( type=LINEAR_RISE )", 1.0f, 0.0f},
        {"function( type=LINEAR_RISE )", 1.5f, 0.0f},
        {"function( type=LINEAR_RISE, P )", 1.25f, 0.25f},
        {"function( type=SMOOTH_WAVE, P, period=4, amp=2 )", 1.0f, 2.0f},
        {"function( type=CONSTANT, P, period=2, mask=0.5 )", 0.0f, 1.0f},
        {"function( type=CONSTANT, P, period=2, mask=0.5 )", 0.49f, 1.0f},
        {"function( type=CONSTANT, P, period=2, mask=0.5 )", 0.5f, 0.0f},
        {"function( type=CONSTANT, P, period=2, mask=0.5 )", 1.5f, 0.0f},
        {"function( type=CONSTANT, P, period=2, mask=0.5 )", 2.25f, 1.0f},
        {"function( type=(0, 10, 0) )", 0.25f, 5.0f},
        {"function( type=(4) )", 0.5f, 4.0f},
        {"2 * function( type=CONSTANT )", 0.5f, 2.0f},
        {"0.5 * function( type=CONSTANT )", 0.5f, 0.0f},
        {"2.5", 0.0f, 2.0f},
        {"3 - 1 - 1", 0.0f, 1.0f},
        {"8 / 2 / 2", 0.0f, 2.0f},
        {"1 + 2 * 3", 0.0f, 7.0f},
        {"(1 + 2) * 3", 0.0f, 9.0f},
        {"-2", 0.0f, -2.0f},
        {"function( type=CONSTANT )", 0.5f, 1.0f},
        {"function( type=CONSTANT )", 1.5f, 0.0f},
        {"function( type=CONSTANT, P )", 7.5f, 1.0f},
        {"1", 100.0f, 1.0f},
        {"", 0.5f, 0.0f},
        {"function( type=NO_SUCH_WAVE )", 0.5f, 0.0f},
        {"function( type=linear_fall, amp=255 )", 0.5f, 127.5f},
        {"function( type=LINEAR_RISE, phase=1 )", 1.5f, 0.5f},
        {"function( type=LINEAR_SPIKE ) // rises then falls", 0.5f, 1.0f},
    };
    for (const TTimingCase& c : cases)
        EXPECT_FLOAT_EQ(Eval(c.text, c.x), c.expected) << c.text << " at " << c.x;
}

// Numbers that name no waveform, such as -1 and 17, give 0. The tolerance is there for inputs such
// as 1/3 that a float can't hold exactly.
TEST(TimingFunction, WaveformsFollowTheirPoints)
{
    const struct
    {
        int32_t number;
        float t;
        float expected;
    } cases[] = {
        {0, 0.5f, 0.0f},    {1, 0.3f, 1.0f},     {3, 0.25f, 0.5f},     {5, 0.25f, 0.75f},
        {6, 0.125f, 0.75f}, {8, 1.0f / 3, 0.3f}, {13, 2.0f / 3, 0.5f}, {15, 0.5f, 0.3f},
        {16, 1.0f, 0.0f},   {17, 0.5f, 0.0f},    {-1, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EvaluateWaveform(c.number, c.t), c.expected, 1e-5f) << c.number << " at " << c.t;
    const float* noise = GetNoiseTable();
    // The noise waveform spans its table from end to end: t = 1 must land on the last entry, not
    // one past it.
    EXPECT_FLOAT_EQ(EvaluateWaveform(2, 0.0f), noise[0]);
    EXPECT_FLOAT_EQ(EvaluateWaveform(2, 1.0f), noise[NOISE_TABLE_SIZE - 1]);
    for (int i = 0; i < NOISE_TABLE_SIZE; ++i) {
        EXPECT_GE(noise[i], 0.0f);
        EXPECT_LE(noise[i], 1.0f);
    }
}

// Pins the byte layout, since evaluation and validation both read these offsets. The sizes are the
// multiply head (12), the left constant (12), the term's head (12), its fixed fields (28) and two
// table floats (8), 72 in all.
TEST(TimingFunction, CompiledLayoutIsTheRecordOfNodes)
{
    std::vector<uint8_t> block;
    ParseTimingFunction("2 * function( type=(1, 3), P, period=4, amp=5, phase=1, mask=2 )", block);
    ASSERT_EQ(block.size(), 12u + 12u + 12u + 28u + 8u);
    int32_t type, right;
    memcpy(&type, block.data(), 4);
    memcpy(&right, block.data() + 4, 4);
    EXPECT_EQ(type, TIMING_NODE_MULTIPLY);
    EXPECT_EQ(right, 24); // the left constant is one head long
    // The right operand starts at 24 and its head takes 12 bytes, so the term's fields begin at
    // 36. They are copied out with memcpy because the block is plain bytes.
    const uint8_t* term = block.data() + 36;
    float f[5];
    memcpy(f, term, 20);
    EXPECT_FLOAT_EQ(f[0], 1.0f);  // phase
    EXPECT_FLOAT_EQ(f[1], 4.0f);  // period
    EXPECT_FLOAT_EQ(f[2], 0.25f); // 1 / period
    EXPECT_FLOAT_EQ(f[3], 5.0f);  // amp
    EXPECT_FLOAT_EQ(f[4], 2.0f);  // period / mask
    uint16_t waveform, flags;
    int32_t count;
    memcpy(&waveform, term + 20, 2);
    memcpy(&flags, term + 22, 2);
    memcpy(&count, term + 24, 4);
    // A term with its own value table stores waveform 0; the count after the flags tells how many
    // floats follow.
    EXPECT_EQ(waveform, 0);
    EXPECT_EQ(flags, TIMING_TERM_REPEAT | TIMING_TERM_MASK);
    EXPECT_EQ(count, 2);
}

TEST(TimingFunction, HostileTextsStayBounded)
{
    // A long chain of operators compiles within the depth cap; deeper operands read as 0.
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i)
        chain += " + 1";
    std::vector<uint8_t> block;
    ParseTimingFunction(chain.c_str(), block);
    EXPECT_EQ(CTimingFunction::Validate(block.data(), block.size()), block.size());
    EXPECT_FLOAT_EQ(CTimingFunction(block.data()).Evaluate(0.0f), static_cast<float>(MAX_TIMING_DEPTH));

    // The table has 1001 values, but only MAX_TIMING_TABLE_VALUES of them may reach the block; the
    // rest are dropped without refusing the text.
    std::string table = "function( type=(";
    for (int i = 0; i < 1000; ++i)
        table += "1, ";
    table += "1) )";
    block.clear();
    ParseTimingFunction(table.c_str(), block);
    EXPECT_EQ(block.size(), 12u + 28u + 4u * MAX_TIMING_TABLE_VALUES);

    EXPECT_FLOAT_EQ(Eval("function( type=(1, 2), period=-3 )", 0.5f), 1.5f); // a period of 0 or less is 1
    // Brackets that never close and hold no operand read as 0, while stray closing brackets ahead
    // of a number are passed over.
    EXPECT_FLOAT_EQ(Eval("((((((((((", 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Eval("))) 4", 0.0f), 4.0f);
}

// Each case damages one field of a copy of the same good block. The assertion that the undamaged
// block passes comes first, so a refusal can only come from that one change.
TEST(TimingFunction, ValidationRefusesMalformedBlocks)
{
    std::vector<uint8_t> good;
    ParseTimingFunction("1 + function( type=(1, 2, 3) )", good);
    ASSERT_EQ(CTimingFunction::Validate(good.data(), good.size()), good.size());
    EXPECT_EQ(CTimingFunction::Validate(good.data(), good.size() - 1), 0u); // short table
    std::vector<uint8_t> loop = good;
    const int32_t zero = 0;
    memcpy(loop.data() + 4, &zero, 4); // a right operand at its own node would recurse forever
    EXPECT_EQ(CTimingFunction::Validate(loop.data(), loop.size()), 0u);
    std::vector<uint8_t> count = good;
    // At four bytes a value this count needs 2^32 bytes, which wraps to 0 in 32 bits; a size check
    // done in that width would let it through.
    const int32_t huge = 1 << 30;
    // The term node is at 24, its fields start 12 bytes later, and the count lies 24 bytes into
    // them.
    memcpy(count.data() + 24 + 12 + 24, &huge, 4);
    EXPECT_EQ(CTimingFunction::Validate(count.data(), count.size()), 0u);
    std::vector<uint8_t> type = good;
    const int32_t bad = 9;
    memcpy(type.data(), &bad, 4);
    EXPECT_EQ(CTimingFunction::Validate(type.data(), type.size()), 0u);
}

TEST(TimingFunction, PlaceholderLine)
{
    std::string text;
    // The argument names must match those the parser takes in the cases above; square brackets
    // mark the ones that can be left out.
    WriteTimingPlaceholder(text);
    EXPECT_EQ(text, "function( type=<typestring>, [P], [period=n], [amp=n], [phase=n], [mask=n] )");
}

} // namespace
