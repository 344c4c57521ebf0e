// The run of several files at once (--jobs), run as the built tool: its output
// on each stream, in one log of both streams and its status are those of the
// same run one file at a time; the modes that write files of fixed names refuse
// it; a lost standard output stops the run after its file; a signal never leaves
// part of a -J line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"
#include "run_quorix.h"

using qtest::run_options;
using qtest::run_quorix;
using qtest::temp_dir;

namespace {

// The files of the cases: good and failing ones of every kind the run meets
// (no directory, no such file, a cut file, the other byte order), then the real
// samples when they are there.
std::vector<std::string> mixed_files(const temp_dir& dir) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name, const opusw::file& f) {
        EXPECT_TRUE(fixture::write(dir.file(name), f));
        names.push_back(name);
    };
    add("solar.0", fixture::solar_measurement());
    for (const std::string& n : fixture::write_files_without_directory(dir.path))
        names.push_back(n);
    names.push_back("missing.0");
    opusw::file cut = fixture::solar_measurement();
    cut.truncate = 300;
    add("cut.0", cut);
    opusw::file other = fixture::solar_measurement();
    other.swapped = true;
    add("other.0", other);
    opusw::file no_phase = fixture::solar_measurement();
    fixture::drop_block(no_phase, 3095);
    add("no_phase.0", no_phase);
    add("solar2.0", fixture::solar_measurement());
    const std::string samples = qtest::samples_dir();
    if (!samples.empty())
        for (const char* s : {"tum-esm-utils/ma20240514s0e00a.0975", "tccon-ggg/b211127.0",
                              "tum-esm-utils/md20220409s0e00a.0200", "brukeropus/file.0"})
            names.push_back(samples + "/" + s);
    return names;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

TEST(jobs, every_mode_gives_the_bytes_of_a_run_one_file_at_a_time) {
    temp_dir dir;
    const std::vector<std::string> files = mixed_files(dir);
    qtest::write_text(dir.file("list"), "solar.0\nmissing.0\n\nsolar2.0\n");
    // The logger's record and the verdict, read by every thread at once.
    qtest::write_text(dir.file("met.csv"), "time,p,T\n2010-06-21T18:00:00Z,800.5,20\n"
                                           "2010-06-21T20:00:00Z,802.5,22\n");
    // -J --stats, the costliest under valgrind, is json_lines_of_many_threads's.
    const std::vector<std::vector<std::string>> modes = {
        {"-B"},
        {"-L"},
        {"-C"},
        {"-D"},
        {"-P"},
        {"-J"},
        {"-RIFGM", "-C"},
        {"-J", "--check=structure", "--met=met.csv",
         "--met-columns=time=time,pressure=p,temperature=T"}};
    const std::vector<std::vector<std::string>> settings = {
        {}, {"-s", "-SMLO"}, {"-n47.48", "-w-11.06", "-e984", "-t3", "-u1"}};
    run_options both;
    both.stderr_to_stdout = true;
    for (const auto& mode : modes) {
        for (const auto& set : settings) {
            // The list of --files-from with the first setting alone.
            for (int listed = 0; listed < (set.empty() ? 2 : 1); ++listed) {
                std::vector<std::string> args = with(set, mode);
                args = listed ? with(args, {"--files-from=list", "solar.0"}) : with(args, files);
                const std::string what = [&] {
                    std::string w;
                    for (const auto& a : args)
                        w += a + " ";
                    return w;
                }();
                SCOPED_TRACE(what);
                const auto one = run_quorix(with({"--jobs=1"}, args), dir.path);
                const auto one_log = run_quorix(args, dir.path, both);
                for (const char* jobs : {"--jobs=8", set.empty() ? "--jobs=0" : "--jobs=3"}) {
                    SCOPED_TRACE(jobs);
                    const auto many = run_quorix(with({jobs}, args), dir.path);
                    EXPECT_EQ(many.status, one.status);
                    EXPECT_EQ(many.out, one.out);
                    EXPECT_EQ(many.err, one.err);
                    const auto many_log = run_quorix(with({jobs}, args), dir.path, both);
                    EXPECT_EQ(many_log.status, one_log.status);
                    EXPECT_EQ(many_log.out, one_log.out);
                }
            }
        }
    }
}

// The modes that write files of fixed names take no --jobs but 1; a value that
// is no count of threads is refused as every long option's is.
TEST(jobs, refusals) {
    temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("solar.0"), fixture::solar_measurement()));
    const std::string modes_only = "quorix: --jobs works with -B, -L, -C, -D, -P and -J\n";
    struct refusal {
        std::vector<std::string> args;
        std::string err;
    };
    const refusal cases[] = {
        {{"--jobs=2", "-RSNGC", "solar.0"}, modes_only},
        {{"--jobs=0", "-FTRAN", "solar.0"}, modes_only},
        {{"-M", "--jobs=4", "solar.0"}, modes_only},
        {{"--jobs=x", "-J", "solar.0"}, "quorix: bad value for --jobs: x\n"},
        {{"--jobs=-1", "-J", "solar.0"}, "quorix: bad value for --jobs: -1\n"},
        {{"--jobs=", "-J", "solar.0"}, "quorix: bad value for --jobs: \n"},
        {{"--jobs", "-J", "solar.0"}, "quorix: --jobs needs its value after '=': --jobs=VALUE\n"},
        {{"--jobs=2", "-J", "--slices", "solar.0"}, "quorix: --jobs does not go with --slices\n"},
        {{"--jobs=2.5", "-J", "solar.0"}, "quorix: bad value for --jobs: 2.5\n"},
        {{"--jobs=1025", "-J", "solar.0"}, "quorix: bad value for --jobs: 1025\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const auto r = run_quorix(c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(!qtest::file_exists(dir.file("SNGC.bnr")));
    }
    // --jobs=1 is the run as it has always been, for every mode.
    const auto r = run_quorix({"--jobs=1", "-RSNGC", "solar.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(qtest::file_exists(dir.file("SNGC.bnr")));
}

// A standard output that cannot be written (a full disk) stops the run after
// the file whose output was lost, with the message and status 1: the files
// after it are not done.
TEST(jobs, a_lost_standard_output_stops_the_run_after_its_file) {
    temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("f.0"), fixture::solar_measurement()));
    const std::string lost = "quorix: cannot write standard output\n";
    for (const char* mode : {"-D", "-J", "-P", "-B", "-L"}) {
        const auto one_file = run_quorix({mode, "f.0"}, dir.path);
        for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
            SCOPED_TRACE(std::string(mode) + " " + jobs);
            run_options full;
            full.stdout_path = "/dev/full";
            std::vector<std::string> args = {jobs, mode};
            for (int i = 0; i < 50; ++i)
                args.push_back("f.0");
            const auto r = run_quorix(args, dir.path, full);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, one_file.err + lost);
        }
    }
}

// With many threads, the -J --stats lines of the real samples each parse as
// JSON, one per file in the order of the names, as one thread gives them.
TEST(jobs, json_lines_of_many_threads_parse_in_order) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder";
    const std::string python = QUORIX_PYTHON;
    if (python.empty()) GTEST_SKIP() << "no python3 found when the build was configured";
    temp_dir dir;
    std::string list;
    int count = 0;
    for (int round = 0; round < 3; ++round)
        for (const std::string& f : mixed_files(dir)) {
            list += f + "\n";
            ++count;
        }
    qtest::write_text(dir.file("list"), list);
    run_options to_file;
    to_file.stdout_path = dir.file("many.jsonl");
    const auto many =
        run_quorix({"--jobs=8", "-J", "--stats", "--files-from=list"}, dir.path, to_file);
    const auto one = run_quorix({"-J", "--stats", "--files-from=list"}, dir.path);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(qtest::read_file(dir.file("many.jsonl")), one.out);
    EXPECT_EQ(many.err, one.err);
    qtest::write_text(dir.file("check.py"),
                      "import json, sys\n"
                      "names = [n for n in open('list').read().split('\\n') if n]\n"
                      "lines = open('many.jsonl', 'rb').read().split(b'\\n')\n"
                      "assert lines[-1] == b'', 'the last line is not ended'\n"
                      "got = [json.loads(l.decode('utf-8'))['file'] for l in lines[:-1]]\n"
                      "assert got == names, (len(got), len(names))\n");
    const std::string command = "cd '" + dir.path + "' && '" + python + "' check.py";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(count, 0);
}

// A run ended by a signal, whenever it comes, leaves whole -J lines only.
TEST(jobs, a_signal_leaves_whole_json_lines) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder";
    temp_dir dir;
    std::string list;
    for (int i = 0; i < 400; ++i)
        list += samples + "/tum-esm-utils/ma20240514s0e00a.0975\n";
    qtest::write_text(dir.file("list"), list);
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
        for (int wait_ms : {30, 120}) {
            SCOPED_TRACE(std::string(jobs) + " after " + std::to_string(wait_ms) + " ms");
            run_options o;
            o.default_signals = {SIGTERM}; // the signal as a batch system sends it
            auto run =
                qtest::start_quorix({jobs, "-J", "--stats", "--files-from=list"}, dir.path, o);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
            kill(run.pid, SIGTERM);
            const auto r = qtest::finish_quorix(&run);
            EXPECT_EQ(r.status, 128 + SIGTERM);
            EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << r.out.size() << " bytes";
        }
    }
}
