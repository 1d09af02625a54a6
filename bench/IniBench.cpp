// INI tables: parsing a hostile 1 MB file of 80,000 sections must stay linear.
#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <string>

// Times the INI table in two ways: parsing a large text of tiny sections, and looking up one key
// in a table parsed beforehand. Both build their text in memory, so no file access is measured.
static void BM_IniParse80000Sections(benchmark::State& state)
{
    std::string text;
    // Starting at 10000 keeps every name at five digits, so the last section is s89999, the one
    // looked up below.
    for (int i = 0; i < 80000; ++i)
        text += "[s" + std::to_string(10000 + i) + "]\nk=1\n";
    for (auto _ : state) {
        CIniTable table;
        table.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        benchmark::DoNotOptimize(table.Find("s89999", "k"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_IniParse80000Sections)->Unit(benchmark::kMillisecond);

// The look-up the game makes per key.
static void BM_IniFind(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "[Section" + std::to_string(i) + "]\nalpha=1\nbeta=2\ngamma=3\n";
    CIniTable table;
    table.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Asks in a different letter case from the text, which writes Section150 and gamma.
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Find("SECTION150", "Gamma"));
}
BENCHMARK(BM_IniFind);
