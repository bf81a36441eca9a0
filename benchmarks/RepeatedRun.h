#pragma once

// How the benchmark programs run: unless the command line says otherwise,
// every case is repeated in random order (so that a busy machine disturbs
// all cases alike) and only the aggregates are reported.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

inline void runRepeated (int argc, char** argv, int repetitions, benchmark::BenchmarkReporter& reporter)
{
    std::vector<std::string> defaults { "--benchmark_repetitions=" + std::to_string (repetitions),
                                        "--benchmark_report_aggregates_only=true",
                                        "--benchmark_enable_random_interleaving=true" };
    std::vector<char*> args (argv, argv + argc);

    if (argc == 1)
        for (auto& option : defaults)
            args.push_back (option.data());

    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks (&reporter);
}
