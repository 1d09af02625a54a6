// Timing functions: small expressions of constants and periodic waveform terms that particle modules evaluate over
// a system's age or a particle's remaining life, compiled into flat little-endian node records inside parameter
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t TIMING_NODE_CONSTANT = 0;
constexpr int32_t TIMING_NODE_TERM = 1;
constexpr int32_t TIMING_NODE_MULTIPLY = 2;
constexpr int32_t TIMING_NODE_ADD = 3;
constexpr int32_t TIMING_NODE_SUBTRACT = 4;
constexpr int32_t TIMING_NODE_DIVIDE = 5;
constexpr size_t TIMING_NODE_HEAD_SIZE = 12;
// The term record without its table values.
constexpr size_t TIMING_TERM_SIZE = 28;
constexpr int32_t TIMING_WAVEFORM_COUNT = 17;
constexpr uint16_t TIMING_TERM_REPEAT = 0x1;
constexpr uint16_t TIMING_TERM_MASK = 0x2;
// Bounds that keep a hostile text from building huge or deep expressions: table values beyond the cap are dropped,
// and operators nested deeper than the cap compile as the constant 0 (evaluation recurses once per level).
constexpr int32_t MAX_TIMING_TABLE_VALUES = 256;
constexpr int32_t MAX_TIMING_DEPTH = 48;
constexpr int32_t NOISE_TABLE_SIZE = 8;

// A compiled expression: a view of its first node. The bytes belong to the parameter block that holds them.
class CTimingFunction
{
public:
    CTimingFunction() = default;
    explicit CTimingFunction(const uint8_t* node) : m_Node(node) {}

    // 0 for a function without bytes.
    float Evaluate(float x) const;
    bool IsEmpty() const { return m_Node == nullptr; }

    // The byte size of the well-formed expression at data (nodes that nest within the depth cap, right operands
    // where the compiler puts them, tables inside the bytes), or 0 when it is not one.
    static size_t Validate(const uint8_t* data, size_t size);

private:
    const uint8_t* m_Node = nullptr;
};

// Appends the compiled form of the text; never fails (an empty text gives the constant 0).
void ParseTimingFunction(const char* text, std::vector<uint8_t>& block);
// Appends one term record for the text after the word "function".
void ParseTimingTerm(const char* text, std::vector<uint8_t>& block);
float EvaluatePeriodicTerm(const uint8_t* term, float x);
float EvaluateWaveform(int32_t number, float t);
float InterpolateTable(const float* values, int32_t n, float t);
void WriteTimingPlaceholder(std::string& text);
// The noise waveform's eight values, drawn once; the table is filled before first use.
void InitNoiseTable();
const float* GetNoiseTable();
// The waveform names, in number order.
const char* GetWaveformName(int32_t number);
