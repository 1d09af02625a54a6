// The timing-function compiler and evaluator.
#include "scene/TimingFunction.h"

#include "core/StringUtil.h"
#include "core/TextScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compiles timing expressions into flat node records and evaluates them at a value x. ParseRange
// splits the text at an operator, or hands the text after the word "function" to ParseTimingTerm,
// and appends the nodes head first, then left operand, then right operand. Evaluate walks the same
// layout recursively without bounds checks, so bytes from elsewhere have to pass Validate first. A
// term takes its shape from its own value table or, without one, from a built-in waveform.
constexpr const char* WAVEFORM_NAMES[TIMING_WAVEFORM_COUNT] = {
    "NULL",        "CONSTANT",     "NOISE",       "LINEAR_SPIKE", "LINEAR_RISE", "LINEAR_FALL",
    "LINEAR_WAVE", "SMOOTH_SPIKE", "SMOOTH_RISE", "SMOOTH_FALL",  "SMOOTH_WAVE", "FAST_SPIKE",
    "FAST_RISE",   "FAST_FALL",    "SLOW_SPIKE",  "SLOW_RISE",    "SLOW_FALL"};

// A waveform as points spread evenly over t = 0 to 1, so the number of points fixes where each one
// falls: the middle of three lies at 0.5. The points are not owned.
struct TPolyline
{
    const float* points;
    int32_t count;
};

constexpr float SPIKE[] = {0.0f, 1.0f, 0.0f};
constexpr float RISE[] = {0.0f, 1.0f};
constexpr float FALL[] = {1.0f, 0.0f};
constexpr float LWAVE[] = {0.5f, 1.0f, 0.5f, 0.0f, 0.5f};
constexpr float SSPIKE[] = {0.0f, 0.3f, 0.7f, 1.0f, 0.7f, 0.3f, 0.0f};
constexpr float SRISE[] = {0.0f, 0.3f, 0.7f, 1.0f};
constexpr float SFALL[] = {1.0f, 0.7f, 0.3f, 0.0f};
constexpr float SWAVE[] = {0.5f, 0.8f, 1.0f, 0.8f, 0.5f, 0.2f, 0.0f, 0.2f, 0.5f};
constexpr float FSPIKE[] = {0.0f, 0.5f, 0.9f, 1.0f, 0.9f, 0.5f, 0.0f};
constexpr float FRISE[] = {0.0f, 0.5f, 0.9f, 1.0f};
constexpr float FFALL[] = {1.0f, 0.9f, 0.5f, 0.0f};
constexpr float WSPIKE[] = {0.0f, 0.1f, 0.5f, 1.0f, 0.5f, 0.1f, 0.0f};
constexpr float WRISE[] = {0.0f, 0.1f, 0.5f, 1.0f};
constexpr float WFALL[] = {1.0f, 0.5f, 0.1f, 0.0f};

float g_NoiseTable[NOISE_TABLE_SIZE];
bool g_NoiseReady = false;

// The classic 15-bit step on a private state, so that drawing the table never moves the game's generator.
void FillNoise()
{
    // The fixed start value gives the same table in every run; the unsigned arithmetic below wraps
    // by design of the language.
    uint32_t state = 0x2F6B1u;
    for (float& v : g_NoiseTable) {
        state = state * 214013u + 2531011u;
        // Fifteen bits divided by their largest value give 0 to 1, both ends included.
        v = static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    }
    g_NoiseReady = true;
}

// Fills the table during static initialisation. Initialisers in other source files may run
// earlier, which is why GetNoiseTable still tests g_NoiseReady.
const struct TNoiseInit
{
    TNoiseInit() { FillNoise(); }
} s_NoiseInit;

// Copies the bytes instead of casting the pointer, since a node may start at any address inside a
// parameter block.
int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
float ReadF32(const uint8_t* p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

// May reallocate the block, so code that appends must remember positions as offsets and not as
// pointers.
template <class T>
void Append(std::vector<uint8_t>& block, T v)
{
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &v, sizeof(T));
    block.insert(block.end(), bytes, bytes + sizeof(T));
}

// Overwrites bytes that must already exist; it does not grow the block.
template <class T>
void WriteAt(std::vector<uint8_t>& block, size_t at, T v)
{
    memcpy(block.data() + at, &v, sizeof(T));
}

// Writes the 12-byte head: type at 0, offset of the right operand at 4, constant at 8. Leaves keep
// -1 as the offset.
void AppendHead(std::vector<uint8_t>& block, int32_t type, int32_t right, float constant)
{
    Append(block, type);
    Append(block, right);
    Append(block, constant);
}

// Tokens of an expression: operators and parentheses each a token of their own.
struct TExprToken
{
    size_t begin, end;
    char op; // '+', '-', '*', '/', '(', ')' or 0 for a word
    int32_t depth;
};

bool IsExprDelimiter(char c) { return c == '(' || c == ')' || c == '+' || c == '-' || c == '/' || c == '*'; }
bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A parenthesis and its partner get the same depth and their contents one more. In "2*(3+4)" the
// '*' has depth 0 and the '+' depth 1. An unmatched ')' takes the depth below 0.
void TokeniseExpression(const char* text, size_t length, std::vector<TExprToken>& out)
{
    out.clear();
    int32_t depth = 0;
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (IsSpaceChar(c)) {
            ++i;
            continue;
        }
        // Must come before the operator test, or a comment would be read as two divisions.
        if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i < length && text[i] != '\n')
                ++i;
            continue;
        }
        if (IsExprDelimiter(c)) {
            if (c == ')')
                --depth;
            out.push_back({i, i + 1, c, depth});
            if (c == '(')
                ++depth;
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < length && !IsSpaceChar(text[i]) && !IsExprDelimiter(text[i]) &&
               !(text[i] == '/' && i + 1 < length && text[i + 1] == '/'))
            ++i;
        out.push_back({begin, i, 0, depth});
    }
}

bool IsConstantSeparator(char c)
{
    static constexpr const char* SEPARATORS = "!\"+=-(){}[]&*^%$#@?',.<>~`:;";
    // The test for '\0' is needed because strchr also finds the terminator of the list.
    return IsSpaceChar(c) || (c != '\0' && strchr(SEPARATORS, c) != nullptr);
}

// Reads the first word after white space, comments and separators. Skipping separators matters
// because a split can leave loose parentheses: "(1+2)" is parsed as "(1" and "2)". Without a word
// the result is 0.
float ConstantOf(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && IsSpaceChar(text[i]))
        ++i;
    // Comments are skipped like white space.
    while (i + 1 < length && text[i] == '/' && text[i + 1] == '/') {
        while (i < length && text[i] != '\n')
            ++i;
        while (i < length && IsSpaceChar(text[i]))
            ++i;
    }
    while (i < length && IsConstantSeparator(text[i]))
        ++i;
    std::string token;
    while (i < length && !IsConstantSeparator(text[i]))
        token.push_back(text[i++]);
    return token.empty() ? 0.0f : static_cast<float>(ParseFloatPrefix(token.c_str()));
}

int32_t NodeType(char op)
{
    switch (op) {
    case '*': return TIMING_NODE_MULTIPLY;
    case '+': return TIMING_NODE_ADD;
    case '-': return TIMING_NODE_SUBTRACT;
    default: return TIMING_NODE_DIVIDE;
    }
}

// Appends the node for one stretch of text and recurses for its operands. "2+3*4" becomes an add
// head, the constant 2 and, at offset 24, a multiply head with its two constants.
void ParseRange(const char* text, size_t length, std::vector<uint8_t>& block, int32_t level)
{
    std::vector<TExprToken> tokens;
    TokeniseExpression(text, length, tokens);
    const int32_t NONE = 0x7FFFFFFF;
    int32_t opDepth = NONE, fnDepth = NONE;
    for (const TExprToken& t : tokens) {
        if (t.op == '+' || t.op == '-' || t.op == '*' || t.op == '/')
            opDepth = std::min(opDepth, t.depth);
        else if (!t.op && EqualsNoCase(std::string_view(text + t.begin, t.end - t.begin), "function"))
            fnDepth = std::min(fnDepth, t.depth);
    }
    // At the depth cap a plain constant still compiles, but an operator or a function becomes 0.
    // No node then lies deeper than ValidateNode accepts.
    if (level >= MAX_TIMING_DEPTH && (opDepth != NONE || fnDepth != NONE)) {
        AppendHead(block, TIMING_NODE_CONSTANT, -1, 0.0f);
        return;
    }
    if (opDepth != NONE || fnDepth != NONE) {
        // The shallowest operator or function decides. In "function(phase=-1)" the '-' lies deeper
        // than the word, so it belongs to the term and is no subtraction. The lower bound of 0
        // covers depths that an unmatched ')' made negative.
        const int32_t allowed = std::max(0, std::min(opDepth, fnDepth));
        if (opDepth <= allowed) {
            // The last '+' or '-' is taken so that equal operators group from the left: "5-2-1"
            // splits into "5-2" and "1" and gives 2. '*' and '/' are tried only without one, which
            // makes them bind tighter.
            const TExprToken* split = nullptr;
            for (const TExprToken& t : tokens)
                if ((t.op == '+' || t.op == '-') && t.depth <= allowed)
                    split = &t;
            if (!split)
                for (const TExprToken& t : tokens)
                    if ((t.op == '*' || t.op == '/') && t.depth <= allowed)
                        split = &t;
            const size_t head = block.size();
            AppendHead(block, NodeType(split->op), -1, 0.0f);
            // The left text may be empty: "-5" compiles as 0 - 5, since an empty range gives the
            // constant 0.
            ParseRange(text, split->begin, block, level + 1);
            // The size of the left operand is known only now, so the offset is patched in. It
            // counts from this node's head, not from the start of the block, which may already
            // hold other data.
            WriteAt(block, head + 4, static_cast<int32_t>(block.size() - head));
            ParseRange(text + split->end, length - split->end, block, level + 1);
            return;
        }
        for (const TExprToken& t : tokens)
            if (!t.op && t.depth <= allowed &&
                EqualsNoCase(std::string_view(text + t.begin, t.end - t.begin), "function")) {
                AppendHead(block, TIMING_NODE_TERM, -1, 0.0f);
                // The copy ends where this range ends, so keys from a neighbouring operand are not
                // read as part of the term.
                ParseTimingTerm(std::string(text + t.end, length - t.end).c_str(), block);
                return;
            }
    }
    AppendHead(block, TIMING_NODE_CONSTANT, -1, ConstantOf(text, length));
}

// Trusts the offsets and the nesting it finds; the right operand is reached through the offset in
// the head, without measuring the left one.
float Evaluate(const uint8_t* node, float x)
{
    const int32_t type = ReadI32(node);
    if (type == TIMING_NODE_CONSTANT)
        return ReadF32(node + 8);
    if (type == TIMING_NODE_TERM)
        return EvaluatePeriodicTerm(node + TIMING_NODE_HEAD_SIZE, x);
    if (type < TIMING_NODE_MULTIPLY || type > TIMING_NODE_DIVIDE)
        return 0.0f;
    const float a = Evaluate(node + TIMING_NODE_HEAD_SIZE, x);
    const float b = Evaluate(node + ReadI32(node + 4), x);
    switch (type) {
    case TIMING_NODE_MULTIPLY: return a * b;
    case TIMING_NODE_ADD: return a + b;
    case TIMING_NODE_SUBTRACT: return a - b;
    default: return a / b;
    }
}

// Returns the bytes taken by the node and its operands, or 0 to reject it. Bytes after the
// expression are allowed, so a caller can find where the next field starts.
size_t ValidateNode(const uint8_t* data, size_t size, int32_t level)
{
    if (level > MAX_TIMING_DEPTH || size < TIMING_NODE_HEAD_SIZE)
        return 0;
    const int32_t type = ReadI32(data);
    if (type == TIMING_NODE_CONSTANT)
        return TIMING_NODE_HEAD_SIZE;
    if (type == TIMING_NODE_TERM) {
        if (size < TIMING_NODE_HEAD_SIZE + TIMING_TERM_SIZE)
            return 0;
        const uint8_t* term = data + TIMING_NODE_HEAD_SIZE;
        const int32_t n = ReadI32(term + 24);
        // The count is bounded before it is multiplied, and the waveform number before it can
        // serve as an index.
        if (n < 0 || n > MAX_TIMING_TABLE_VALUES || ReadU16(term + 20) >= TIMING_WAVEFORM_COUNT)
            return 0;
        const size_t total = TIMING_NODE_HEAD_SIZE + TIMING_TERM_SIZE + 4 * static_cast<size_t>(n);
        return total <= size ? total : 0;
    }
    if (type < TIMING_NODE_MULTIPLY || type > TIMING_NODE_DIVIDE)
        return 0;
    const size_t left = ValidateNode(data + TIMING_NODE_HEAD_SIZE, size - TIMING_NODE_HEAD_SIZE, level + 1);
    if (!left)
        return 0;
    const size_t rightAt = TIMING_NODE_HEAD_SIZE + left;
    // The right operand must follow the left one directly, so that Evaluate jumps to the very
    // bytes checked below.
    if (ReadI32(data + 4) != static_cast<int32_t>(rightAt))
        return 0;
    const size_t right = ValidateNode(data + rightAt, size - rightAt, level + 1);
    return right ? rightAt + right : 0;
}

} // namespace

// The leading :: is needed because the member of the same name hides the function above.
float CTimingFunction::Evaluate(float x) const { return m_Node ? ::Evaluate(m_Node, x) : 0.0f; }

size_t CTimingFunction::Validate(const uint8_t* data, size_t size) { return data ? ValidateNode(data, size, 0) : 0; }

void ParseTimingFunction(const char* text, std::vector<uint8_t>& block)
{
    const char* t = text ? text : "";
    ParseRange(t, strlen(t), block, 0);
}

// Reads the text twice: a scanner finds the type, which may be a name or a list of values, then
// key lookups fetch the numbers. Keys that are absent keep their defaults.
void ParseTimingTerm(const char* text, std::vector<uint8_t>& block)
{
    const char* t = text ? text : "";
    uint16_t waveform = 0, flags = 0;
    std::vector<float> table;
    {
        CTextScanner scanner(t, "()=,", "//", TEXT_SCANNER_KEY_TOKEN_SIZE);
        for (const char* token = scanner.NextToken(); *token; token = scanner.NextToken()) {
            if (!EqualsNoCase(token, "type"))
                continue;
            scanner.NextToken();
            if (!scanner.WasDelimiter())
                break;
            const char* value = scanner.NextToken();
            if (scanner.WasDelimiter() && value[0] == '(') {
                // Takes numbers separated by commas and stops at anything else. Values beyond the
                // cap are still read but not stored.
                for (;;) {
                    const char* number = scanner.NextToken();
                    if (!*number || scanner.WasDelimiter())
                        break;
                    if (table.size() < static_cast<size_t>(MAX_TIMING_TABLE_VALUES))
                        table.push_back(static_cast<float>(ParseFloatPrefix(number)));
                    const char* separator = scanner.NextToken();
                    if (!scanner.WasDelimiter() || separator[0] != ',')
                        break;
                }
            } else {
                // An unknown name leaves waveform 0, which evaluates to 0.
                for (int32_t i = 0; i < TIMING_WAVEFORM_COUNT; ++i)
                    if (EqualsNoCase(value, WAVEFORM_NAMES[i]))
                        waveform = static_cast<uint16_t>(i);
            }
            break;
        }
    }
    float period = 1.0f, amp = 1.0f, phase = 0.0f, mask = 1.0f;
    if (HasKey(t, "P"))
        flags |= TIMING_TERM_REPEAT;
    if (HasKey(t, "period")) {
        period = ReadKeyFloat(t, "period");
        // The negated test also catches NaN, so the reciprocal stored below never divides by zero.
        if (!(period > 0.0f))
            period = 1.0f;
    }
    if (HasKey(t, "amp"))
        amp = ReadKeyFloat(t, "amp");
    if (HasKey(t, "phase"))
        phase = ReadKeyFloat(t, "phase");
    if (HasKey(t, "mask")) {
        const float m = ReadKeyFloat(t, "mask");
        if (m > 0.0f) {
            flags |= TIMING_TERM_MASK;
            // Needs the final period. With period 2 and mask 0.5 the factor is 4, so the waveform
            // is squeezed into the first quarter of the cycle and the rest gives 0.
            mask = period / m;
        }
    }
    // The order fixes the offsets that EvaluatePeriodicTerm and ValidateNode read: phase 0, period
    // 4, its reciprocal 8, amp 12, mask 16, waveform 20, flags 22, count 24, values from 28.
    Append(block, phase);
    Append(block, period);
    Append(block, 1.0f / period);
    Append(block, amp);
    Append(block, mask);
    Append(block, waveform);
    Append(block, flags);
    Append(block, static_cast<int32_t>(table.size()));
    for (float v : table)
        Append(block, v);
}

float EvaluatePeriodicTerm(const uint8_t* term, float x)
{
    const float phase = ReadF32(term), invPeriod = ReadF32(term + 8), amp = ReadF32(term + 12);
    const float maskFactor = ReadF32(term + 16);
    const uint16_t waveform = ReadU16(term + 20), flags = ReadU16(term + 22);
    const int32_t n = ReadI32(term + 24);
    // With phase 1, period 2 and repeat, x = 6 gives 2.5 and then 0.5, the middle of the cycle.
    float t = (x - phase) * invPeriod;
    if (flags & TIMING_TERM_REPEAT)
        t -= std::floor(t);
    if (flags & TIMING_TERM_MASK) {
        if (t * maskFactor > 1.0f)
            return 0.0f;
        t *= maskFactor;
    }
    // Without repeat, the term is 0 outside its single period. The test also catches NaN, and a
    // tiny negative t that the floor step rounded up to 1.
    if (!(t < 1.0f) || t < 0.0f)
        return 0.0f;
    if (n <= 0)
        return amp * EvaluateWaveform(waveform, t);
    const uint8_t* values = term + TIMING_TERM_SIZE;
    if (n >= 2 && t > 0.0f) {
        // Values 0, 10, 4 at t = 0.75 give s = 1.5, so the result lies halfway between 10 and 4,
        // at 7.
        const float s = t * static_cast<float>(n - 1);
        // Rounding can carry s to n - 1 just below t = 1; the last span is used then.
        const int32_t i = std::min(static_cast<int32_t>(s), n - 2);
        const float a = ReadF32(values + 4 * i), b = ReadF32(values + 4 * (i + 1));
        return amp * (a + (b - a) * (s - static_cast<float>(i)));
    }
    return amp * ReadF32(values);
}

// Holds the end values outside 0 to 1, where a periodic term gives 0 instead; NaN gives the first
// value.
float InterpolateTable(const float* values, int32_t n, float t)
{
    if (n <= 0)
        return 0.0f;
    if (t >= 1.0f)
        return values[n - 1];
    if (!(t > 0.0f) || n == 1)
        return values[0];
    const float s = t * static_cast<float>(n - 1);
    const int32_t i = std::min(static_cast<int32_t>(s), n - 2);
    return values[i] + (values[i + 1] - values[i]) * (s - static_cast<float>(i));
}

float EvaluateWaveform(int32_t number, float t)
{
    // Must stay in the order of WAVEFORM_NAMES, since the number indexes both. The first two
    // entries have no points because they are answered before the lookup.
    static const TPolyline LINES[TIMING_WAVEFORM_COUNT] = {{nullptr, 0}, {nullptr, 0}, {g_NoiseTable, NOISE_TABLE_SIZE},
                                                           {SPIKE, 3},   {RISE, 2},    {FALL, 2},
                                                           {LWAVE, 5},   {SSPIKE, 7},  {SRISE, 4},
                                                           {SFALL, 4},   {SWAVE, 9},   {FSPIKE, 7},
                                                           {FRISE, 4},   {FFALL, 4},   {WSPIKE, 7},
                                                           {WRISE, 4},   {WFALL, 4}};
    if (number == 1)
        return 1.0f;
    if (number <= 0 || number >= TIMING_WAVEFORM_COUNT)
        return 0.0f;
    return InterpolateTable(LINES[number].points, LINES[number].count, t);
}

void WriteTimingPlaceholder(std::string& text)
{
    text += "function( type=<typestring>, [P], [period=n], [amp=n], [phase=n], [mask=n] )";
}

void InitNoiseTable()
{
    if (!g_NoiseReady)
        FillNoise();
}

const float* GetNoiseTable()
{
    InitNoiseTable();
    return g_NoiseTable;
}

const char* GetWaveformName(int32_t number)
{
    return number >= 0 && number < TIMING_WAVEFORM_COUNT ? WAVEFORM_NAMES[number] : "NULL";
}
