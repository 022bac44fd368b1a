/*
 * Implements the fuzz loop declared in FuzzSupport.h. The constructor turns the environment and
 * command line into the run's settings and seeds one shared generator; AddSeeds and AddSeed
 * collect inputs; Run either replays the given files or, each round, draws a seed, mutates and
 * optionally reshapes it, and hands it to the driver's body. Mutate chains MutateOnce steps, and
 * every choice comes from the same generator, so one seed fixes every round. File-level state
 * (input, target, round, failure path) lets FuzzCheck and the sanitizer death callback save the
 * input of the running round, and Run sets and clears it around each body call.
 */
#include "fuzz/FuzzSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
// Set only when AddressSanitizer is on and its interface header exists; the constructor then
// registers SaveFailingInput to run when the sanitizer ends the program.
#define KURIM_FUZZ_DEATH_CALLBACK 1
#endif

using namespace std::literals;

namespace {

// What the round under test works on, for the sanitizers' death callback.
const QByteArray* currentInput = nullptr;
// Names the target in failure messages; empty until the constructor sets it.
const char* currentTarget = "";
// A plain char buffer that the constructor fills with an absolute path; snprintf cuts paths longer
// than 255 bytes.
char failureFile[256] = "fuzz-failure.bin";
// Updated only by the mutation loop in Run, so failures during replay report round 0.
long currentRound = 0;

// Does nothing between rounds, when currentInput is null; otherwise it writes the raw bytes and
// prints the message even when the file could not be opened.
void SaveFailingInput() {
    if (!currentInput) return;
    const char* name = failureFile;
    if (FILE* f = std::fopen(name, "wb")) {
        std::fwrite(currentInput->constData(), 1, size_t(currentInput->size()), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "%s: failed in round %ld; its input is in %s\n", currentTarget,
                 currentRound, name);
}

// Bytes and texts that steer parsers into their rare paths.
// clang-format off
constexpr std::array kTokens = {
    "\r"sv, "\n"sv, "\r\n"sv, "\0"sv, "\xff"sv, "["sv, "]"sv, "="sv, ";"sv, "*"sv, "."sv, ","sv,
    "-"sv, "+"sv, " "sv, "\t"sv, "0"sv, "9"sv, "\xb6"sv, "\xe4\xf6\xfc\xdf"sv, "\x1a"sv,
    "\x80\x81\x8d\x8f\x90\x9d"sv, "-1"sv, "-2147483648"sv, "2147483647"sv, "4294967296"sv,
    "9223372036854775807"sv, "99999999999999999999999999999999999999"sv, "1e308"sv, "-1e309"sv,
    "NaN"sv, "inf"sv, "0x7fffffff"sv, "0,000000000000000000001"sv, "%s%n"sv, "\\..\\..\\"sv};
// clang-format on

constexpr std::array<std::uint32_t, 12> kInterestingWords = {
    0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

// The code under test writes its files safely, with a sync to disk each time; in memory that
// costs nothing, on a busy disk it would cost most of a round.
constexpr int kReplayRounds = 64;

// A function-local static, so the folder is made on first use and removed at normal exit; /dev/shm
// is preferred when writable so the per-write syncs stay in memory.
QTemporaryDir& TempDir() {
    static QTemporaryDir dir((QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm")
                                  : QDir::tempPath()) +
                             "/kurim-fuzz-XXXXXX");
    return dir;
}

} // namespace

// Aborts rather than exiting, so the run ends the way a crash does, after the input has been
// saved.
void FuzzCheck(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s: round %ld broke a promise: %s\n", currentTarget, currentRound, what);
    SaveFailingInput();
    std::abort();
}

// The check repeats on every call; a folder that could not be made ends the program.
QString FuzzTempPath(const QString& fileName) {
    FuzzCheck(TempDir().isValid(), "a temporary folder can be made");
    return TempDir().filePath(fileName);
}

// Truncate removes the tail of an older, longer file; success needs the open, a full-length write
// and the flush.
void FuzzWriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(bytes) == bytes.size() && f.flush();
    FuzzCheck(ok, "the input file can be written");
}

Fuzzer::Fuzzer(const char* target, long defaultIterations, int argc, char** argv)
    : target_(target), iterations_(defaultIterations) {
    currentTarget = target;
    // Only the part after the last slash names the failure file; with no slash, argv[0] is used
    // whole.
    const char* program = std::strrchr(argv[0], '/');
    // Drivers may change the current folder; the failing input goes where the run started.
    const QByteArray failure = QFile::encodeName(QDir::current().absoluteFilePath(
        QStringLiteral("fuzz-failure-%1.bin").arg(program ? program + 1 : argv[0])));
    std::snprintf(failureFile, sizeof failureFile, "%s", failure.constData());
    // A value that is not a number gives 0, which Run treats as running until stopped; options
    // parsed below override it.
    if (const QByteArray env = qgetenv("KURIM_FUZZ_ITERATIONS"); !env.isEmpty())
        iterations_ = env.toLong();
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // An option that needs a value matches only when another argument follows; "--seed" as the
        // last argument ends in the usage message.
        const bool hasValue = i + 1 < argc;
        if (a == "--iterations" && hasValue) {
            iterations_ = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--seed" && hasValue) {
            seed_ = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--max-bytes" && hasValue) {
            // Values below 16 are raised to 16: "--max-bytes 4" gives 16.
            maxBytes = std::max<qsizetype>(16, std::strtol(argv[++i], nullptr, 10));
        } else if (a == "--keep" && hasValue) {
            keep_ = QString::fromLocal8Bit(argv[++i]);
        } else if (!a.empty() && a[0] != '-') {
            replay_ << QString::fromLocal8Bit(argv[i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--iterations N (0: until stopped)] [--seed S] "
                         "[--max-bytes B] [--keep FILE] [FILE...]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    // Seeded after parsing so --seed takes effect; the default seed is 1.
    random_.seed(seed_);
#ifdef KURIM_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(SaveFailingInput);
#endif
}

void Fuzzer::AddSeed(const QString& name, const QByteArray& bytes) {
    seeds_.push_back({name, bytes});
}

void Fuzzer::AddSeeds(const QStringList& paths) {
    for (const QString& p : paths) {
        // Relative paths are resolved against the source folder; absolute ones pass through
        // QDir::filePath unchanged.
        const QString path = QDir(QStringLiteral(KURIM_SOURCE_DIR)).filePath(p);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            const QDir dir(path);
            // Sorted by name, so seed order, and with it every round, repeats between runs.
            for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
                files << dir.filePath(f);
        } else {
            files << path;
        }
        // An empty folder ends the program here; a missing path stays in the list, fails to open
        // below and exits with 2.
        FuzzCheck(!files.isEmpty(), "every seed folder holds files");
        for (const QString& f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: seed %s cannot be read\n", target_, qPrintable(f));
                std::exit(2);
            }
            AddSeed(QFileInfo(f).fileName(), file.readAll());
        }
    }
}

void Fuzzer::MutateOnce(QByteArray& data) {
    // pos(1) may return the position just past the end, for insertions; on empty data pos()
    // returns 0, since Below(0) is 0.
    const auto pos = [&](qsizetype extra = 0) { return qsizetype(Below(data.size() + extra)); };
    const auto token = [&] {
        const std::string_view t = kTokens[Below(kTokens.size())];
        return QByteArray(t.data(), qsizetype(t.size()));
    };
    // Huge runs are rare: they are slow to digest and one in a while finds what they find.
    const int kind = Below(100) == 0 ? 99 : int(Below(11));
    // Only insertions, splices and huge runs can work on empty data; the other kinds index a byte,
    // so empty data becomes a token instead.
    if (data.isEmpty() && kind != 3 && kind != 4 && kind != 7 && kind != 99) {
        data = token();
        return;
    }
    switch (kind) {
    case 0: { // flip one bit
        const qsizetype i = pos();
        data[i] = char(data[i] ^ (1 << Below(8)));
        break;
    }
    case 1: // any byte
        data[pos()] = char(Below(256));
        break;
    case 2: { // a byte that means something to a parser
        const QByteArray t = token();
        if (!t.isEmpty()) data[pos()] = t[0];
        break;
    }
    case 3: { // random bytes inserted
        QByteArray bytes(qsizetype(1 + Below(8)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(Below(256));
        data.insert(pos(1), bytes);
        break;
    }
    case 4: // a token inserted
        data.insert(pos(1), token());
        break;
    case 5: { // bytes deleted
        const qsizetype at = pos();
        // One deletion in four may reach the whole input length, otherwise 1 to 16 bytes; the min
        // clips at the end, so size 10, at 7, n 5 removes 3.
        const qsizetype n = 1 + qsizetype(Below(Below(4) == 0 ? data.size() : 16));
        data.remove(at, std::min(n, data.size() - at));
        break;
    }
    case 6: { // a piece copied elsewhere
        const qsizetype at = pos();
        // mid stops at the end, so the copied piece can be shorter than asked.
        const QByteArray piece = data.mid(at, qsizetype(1 + Below(64)));
        data.insert(pos(1), piece);
        break;
    }
    case 7: { // spliced with another input
        const QByteArray& other = seeds_[Below(seeds_.size())].bytes;
        // Keeps a prefix of this input and appends a suffix of a seed; either part may be empty.
        data = data.left(pos(1)) + other.mid(qsizetype(Below(other.size() + 1)));
        break;
    }
    case 8: // truncated
        data.truncate(pos());
        break;
    case 9: { // a little-endian word of a telling value (lengths and counts in binary headers)
        const std::uint32_t v = kInterestingWords[Below(kInterestingWords.size())];
        // Width is 1, 2 or 4 bytes, written low byte first; bytes past the end are dropped, so
        // 0x8000 at width 2 writes 0x00 then 0x80.
        const qsizetype width = qsizetype(1) << Below(3);
        const qsizetype at = pos();
        for (qsizetype k = 0; k < width && at + k < data.size(); ++k)
            data[at + k] = char((v >> (8 * k)) & 0xFF);
        break;
    }
    case 10: { // a run of digits made huge, or a number token put in its place
        // Looks for the first digit run at or after a random start; "ab12c" from 0 gives at 2, end
        // 4. With no digit, at and end equal the size and the replacement is appended.
        qsizetype at = pos();
        while (at < data.size() && !(data[at] >= '0' && data[at] <= '9'))
            ++at;
        qsizetype end = at;
        while (end < data.size() && data[end] >= '0' && data[end] <= '9')
            ++end;
        const QByteArray digits = Below(2) ? token() : QByteArray(qsizetype(1 + Below(400)), '9');
        data.replace(at, end - at, digits);
        break;
    }
    default: { // a huge run: one byte or a piece repeated
        // The run is 1024 to 66559 bytes long.
        const qsizetype n = qsizetype(1024 + Below(64 * 1024));
        QByteArray run;
        if (Below(2) && !data.isEmpty()) {
            const QByteArray piece = data.mid(pos(), qsizetype(1 + Below(32)));
            // Repeated enough times to reach n, then cut to exactly n: a 3-byte piece and n 1025
            // give 342 copies, cut to 1025.
            run = piece.repeated(n / piece.size() + 1).left(n);
        } else {
            run = QByteArray(n, Below(2) ? char(Below(256)) : 'A');
        }
        data.insert(pos(1), run);
        break;
    }
    }
}

QByteArray Fuzzer::Mutate(const QByteArray& input) {
    QByteArray data = input;
    // One call in eight chains 1 to 16 steps, the rest 1 to 4.
    const int rounds = Below(8) == 0 ? int(1 + Below(16)) : int(1 + Below(4));
    for (int k = 0; k < rounds; ++k) {
        MutateOnce(data);
        // Cut after each step, so a huge run never leaves the input above maxBytes.
        if (data.size() > maxBytes) data.truncate(maxBytes);
    }
    return data;
}

int Fuzzer::Run(const std::function<void(const QByteArray&, const FuzzSeed&)>& body) {
    if (!replay_.isEmpty()) {
        for (const QString& f : std::as_const(replay_)) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: %s cannot be read\n", target_, qPrintable(f));
                return 2;
            }
            const FuzzSeed seed{QFileInfo(f).fileName(), file.readAll()};
            // Points at a local that lives through all replay rounds of this file and is cleared
            // after them.
            currentInput = &seed.bytes;
            // The driver's own choices in a round (chunk sizes, an edit or not) come from the
            // random numbers too: repeated, a saved input meets the path it failed on.
            for (int k = 0; k < kReplayRounds; ++k)
                body(seed.bytes, seed);
            currentInput = nullptr;
        }
        std::printf("%s: %lld saved inputs run %d times each, no failure\n", target_,
                    static_cast<long long>(replay_.size()), kReplayRounds);
        return 0;
    }
    FuzzCheck(!seeds_.empty(), "the driver has seed inputs");
    std::printf("%s: %ld rounds (0: until stopped), seed %llu, %zu seed inputs\n", target_,
                iterations_, static_cast<unsigned long long>(seed_), seeds_.size());
    std::fflush(stdout);
    long round = 0;
    for (; iterations_ <= 0 || round < iterations_; ++round) {
        currentRound = round;
        // Drawn in every round, plain ones too, which then use seeds_[round] instead.
        const FuzzSeed& seed = seeds_[Below(seeds_.size())];
        // Every seed also goes through unchanged once, at the start.
        const bool plain = round < long(seeds_.size());
        const FuzzSeed& from = plain ? seeds_[size_t(round)] : seed;
        QByteArray input = plain ? from.bytes : Mutate(from.bytes);
        // Only mutated inputs are reshaped.
        if (!plain && shape) input = shape(input, from);
        // Written before body runs, so the file still holds the input if the program dies in this
        // round.
        if (!keep_.isEmpty()) FuzzWriteFile(keep_, input);
        currentInput = &input;
        body(input, from);
        currentInput = nullptr;
        // Progress is printed only in unbounded runs, every 10000 rounds.
        if (iterations_ <= 0 && round % 10000 == 9999) {
            std::printf("%s: %ld rounds\n", target_, round + 1);
            std::fflush(stdout);
        }
    }
    // After the loop, round equals the number of rounds run.
    std::printf("%s: %ld rounds done, no failure\n", target_, round);
    return 0;
}
