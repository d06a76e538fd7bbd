/*
 * Times the Spoolwarp engine, the plain reference model and the floor model (whole and as its two
 * components) per stereo sample with Google Benchmark, then prints how they compare. Each
 * benchmark builds its model at the rate given as its argument and hands it to run, which feeds
 * one sample per iteration from a shared pseudo-random input. reportPerSample turns the iteration
 * count into time per sample and a real-time multiple. RatioReporter keeps the fastest repetition
 * of each benchmark and rate as results arrive, and main calls PrintRatios only after every
 * benchmark has run.
 */
#include "Spoolwarp.h"
#include "engine_reference.h"
#include "floor_model.h"
#include "plain_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Must stay a power of two, because run wraps its index with the mask inputLength - 1 (4095
    // here).
    constexpr size_t inputLength = 4096;
    constexpr unsigned int seed = 1234u;

    std::vector<float> makeInput()
    {
        std::vector<float> input (inputLength);
        // A fixed start state gives every model and every run the same input.
        uint32_t state = 12345u;

        for (auto& x : input)
        {
            // Linear congruential step; the uint32_t wraparound makes it modulo 2^32.
            state = state * 1664525u + 1013904223u;
            // Read as signed, the state spans -2^31..2^31-1, so scaling by 2^-31 gives [-1, 1) and
            // halving gives [-0.5, 0.5). For example, state 0x80000000 maps to -0.5.
            x = 0.5f * (float) (int32_t) state * (1.0f / 2147483648.0f);
        }

        return input;
    }

    // The panel's default values with all three heads on.
    constexpr float settings[11] = { 1.0f, 1.0f, 64.0f / 127.0f, 64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f };

    void reportPerSample (benchmark::State& state, float sampleRate)
    {
        const auto samples = (double) state.iterations();
        // A rate counter is samples per second of CPU time, and kInvert turns it into seconds per
        // sample.
        state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // samples / sampleRate is the seconds of audio produced; as a rate, that is the multiple
        // of real time.
        state.counters["x_realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    }

    template <typename Model, typename ProcessSample>
    void run (benchmark::State& state, Model& model, ProcessSample&& processSample)
    {
        const auto input = makeInput();
        size_t n = 0;

        for (auto _ : state)
        {
            // The right channel reads the input backwards so the two channels differ; the model
            // overwrites both in place.
            float left = input[n], right = input[inputLength - 1 - n];
            processSample (model, left, right);
            // Keeps the processed samples live so the call cannot be optimised away.
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
            // Wraps 4095 back to 0 through the mask.
            n = (n + 1) & (inputLength - 1);
        }
    }

    void engine (benchmark::State& state)
    {
        const auto sampleRate = (float) state.range (0);
        CSpoolwarp model (sampleRate, seed);

        // Parameters are set by index, 0 to 10, from the settings table.
        for (int32_t i = 0; i < 11; ++i)
            model.SetParameter (i, settings[i]);

        run (state, model, [] (CSpoolwarp& m, float& l, float& r) { m.Process (l, r); });
        reportPerSample (state, sampleRate);
    }

    // The plain reference model of the engine tests, built with the engine's flags in its own unit.
    void plain (benchmark::State& state)
    {
        const auto sampleRate = (float) state.range (0);
        ReferenceEngine model (sampleRate, seed);

        for (int32_t i = 0; i < 11; ++i)
            model.setParameter (i, settings[i]);

        run (state, model, processPlain);
        reportPerSample (state, sampleRate);
    }

    void runFloor (benchmark::State& state, int components)
    {
        const auto sampleRate = (float) state.range (0);
        auto model = MakeFloorModel (sampleRate, components);
        run (state, *model, [] (FloorModel& m, float& l, float& r) { m.Process (l, r); });
        reportPerSample (state, sampleRate);
    }

    void floor (benchmark::State& state)
    {
        runFloor (state, FloorAll);
    }

    // The floor's components on their own, to show what it is made of.
    void floor_maths (benchmark::State& state)
    {
        runFloor (state, FloorMaths);
    }

    void floor_steps (benchmark::State& state)
    {
        runFloor (state, FloorSteps);
    }

    double fastestOf (const std::vector<double>& times)
    {
        return *std::min_element (times.begin(), times.end());
    }

    // A run that stopped with an error has no time: Google Benchmark 1.8 renamed its flag from
    // error_occurred to skipped (which also covers runs skipped on purpose); take whichever exists.
    template <typename Result>
    auto wasSkipped (const Result& run, int) -> decltype (static_cast<bool> (run.skipped))
    {
        return static_cast<bool> (run.skipped);
    }

    // Chosen only when the int overload drops out because run.skipped does not exist; the literal
    // 0 otherwise prefers int.
    template <typename Result>
    bool wasSkipped (const Result& run, long)
    {
        return run.error_occurred;
    }

    // Collects the fastest of the repetitions and prints the ratios between the three models: on a
    // shared machine other work only ever adds time, so the fastest repetitions compare best.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        RatioReporter()
            : ConsoleReporter (OO_Tabular)
        {
        }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // With a single repetition, the plain iteration time is kept; with repetitions, only
            // the "min" aggregate is kept. Entries are keyed by function name and then the
            // argument string, such as "engine" and "48000".
            for (const auto& run : runs)
                if (! wasSkipped (run, 0) && (run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "min"))
                    fastest[run.run_name.function_name][run.run_name.args] = run.GetAdjustedCPUTime();
        }

        void PrintRatios() const
        {
            std::printf ("\n%-7s %10s %10s %10s %12s %12s %12s\n", "rate", "engine ns", "plain ns", "floor ns", "engine/plain",
                         "engine/floor", "x real time");

            // Rows follow the rates the engine ran at, and a rate missing for plain or floor
            // prints NaN. For example, 100 ns at 48000 Hz gives 1e9 / 4.8e6, about 208.3 times
            // real time.
            for (const auto& [rate, engineNs] : find ("engine"))
            {
                const double plainNs = lookup ("plain", rate), floorNs = lookup ("floor", rate);
                std::printf ("%-7s %10.1f %10.1f %10.1f %12.3f %12.3f %12.1f\n", rate.c_str(), engineNs, plainNs, floorNs,
                             engineNs / plainNs, engineNs / floorNs, 1e9 / (engineNs * std::stod (rate)));
            }

            std::printf ("floor at 48000 Hz alone: maths %.1f ns, tape steps %.1f ns\n", lookup ("floor_maths", "48000"),
                         lookup ("floor_steps", "48000"));
        }

    private:
        std::map<std::string, double> find (const std::string& name) const
        {
            const auto it = fastest.find (name);
            // Returns a copy, or an empty map when no run of that name was recorded.
            return it == fastest.end() ? std::map<std::string, double>() : it->second;
        }

        double lookup (const std::string& name, const std::string& rate) const
        {
            const auto times = find (name);
            const auto it = times.find (rate);
            return it == times.end() ? NAN : it->second;
        }

        std::map<std::string, std::map<std::string, double>> fastest;
    };
}

// The "min" statistic uses fastestOf, and its name is the aggregate that RatioReporter looks for.
BENCHMARK (engine)->Arg (44100)->Arg (48000)->ComputeStatistics ("min", fastestOf);
BENCHMARK (plain)->Arg (44100)->Arg (48000)->ComputeStatistics ("min", fastestOf);
BENCHMARK (floor)->Arg (44100)->Arg (48000)->ComputeStatistics ("min", fastestOf);
BENCHMARK (floor_maths)->Arg (48000)->ComputeStatistics ("min", fastestOf);
BENCHMARK (floor_steps)->Arg (48000)->ComputeStatistics ("min", fastestOf);

// Unless the command line says otherwise, the models run interleaved in random order,
// repeated in short runs, and the summary compares the fastest of each: single timings on a shared
// machine drift.
int main (int argc, char** argv)
{
    std::vector<char*> args (argv, argv + argc);
    // These strings own the characters that args points into, so they must outlive Initialize.
    std::string repetitions = "--benchmark_repetitions=15", minTime = "--benchmark_min_time=0.2",
                interleave = "--benchmark_enable_random_interleaving=true", aggregates = "--benchmark_report_aggregates_only=true";
    // rfind at position 0 is a starts-with test. Only a repetition count on the command line stops
    // all four defaults from being added.
    const bool chosen = std::any_of (argv + 1, argv + argc,
                                     [] (const char* a) { return std::string (a).rfind ("--benchmark_repetitions", 0) == 0; });

    if (! chosen)
        args.insert (args.begin() + 1, { repetitions.data(), minTime.data(), interleave.data(), aggregates.data() });

    // Initialize removes the flags it recognises and lowers count to match.
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());

    // Any argument Google Benchmark did not consume ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
