#pragma once
// The common loop of the fuzz drivers: a seeded, repeatable mutation of recorded inputs (byte
// flips, inserted and deleted bytes, splices of two inputs, truncation, huge runs and numbers),
// each result handed to the code under test. A driver fails by crashing, by a sanitizer report or
// by FuzzCheck; the loop itself never judges.
//
//   fuzz_x [--iterations N] [--seed S] [--max-bytes B] [--keep FILE] [FILE...]
//
// Without arguments a driver runs its bounded number of rounds (the environment variable
// KURIM_FUZZ_ITERATIONS overrides it); --iterations 0 runs until stopped. Files given on the
// command line are run unmutated (64 times each, as the driver's own choices vary): the way to
// repeat a saved failing input. When
// AddressSanitizer or a FuzzCheck stops a round, its input is written to
// fuzz-failure-<program>.bin in the current folder. UndefinedBehaviorSanitizer ends the program
// without telling anyone: the same seed repeats the same rounds, and --keep FILE writes every
// round's input to FILE before it runs, so FILE holds the failing one afterwards.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

struct FuzzSeed {
    QString name; // file name, for drivers that take a hint from it
    QByteArray bytes;
};

class Fuzzer {
public:
    // `target` names what is fuzzed in the report line; `defaultIterations` is the bounded run.
    Fuzzer(const char* target, long defaultIterations, int argc, char** argv);

    // Reads seed inputs: files, or every regular file of a folder; paths relative to the source
    // folder. A missing seed is a setup error and ends the program.
    void AddSeeds(const QStringList& paths);
    void AddSeed(const QString& name, const QByteArray& bytes);
    const std::vector<FuzzSeed>& Seeds() const { return seeds_; }

    // Runs the loop; `body` gets the input of each round and the seed it was made from.
    // Returns the program's exit code.
    int Run(const std::function<void(const QByteArray& input, const FuzzSeed& seed)>& body);

    // The round's random numbers, for drivers that vary more than the bytes (chunk sizes, types).
    std::mt19937_64& Random() { return random_; }
    std::uint64_t Below(std::uint64_t n) { return n ? random_() % n : 0; }

    QByteArray Mutate(const QByteArray& input);

    // Optional: reshapes each mutated input before it is run (a driver that keeps a header
    // whole now and then, so that mutations reach past it). The shaped bytes are the round's input.
    std::function<QByteArray(const QByteArray& mutated, const FuzzSeed& seed)> shape;

    // Upper bound of a mutated input (huge runs included); default 256 KiB.
    qsizetype maxBytes = 256 * 1024;

private:
    void MutateOnce(QByteArray& data);

    const char* target_;
    long iterations_;
    std::uint64_t seed_ = 1;
    QStringList replay_;
    QString keep_;
    std::vector<FuzzSeed> seeds_;
    std::mt19937_64 random_;
};

// Ends the program with a message when a property the code promises does not hold.
void FuzzCheck(bool condition, const char* what);

// A file under a fresh temporary folder that the drivers write their inputs to; the folder goes
// away when the program ends normally.
QString FuzzTempPath(const QString& fileName);
// Writes bytes to a path whole (the drivers' inputs); ends the program when that fails.
void FuzzWriteFile(const QString& path, const QByteArray& bytes);
