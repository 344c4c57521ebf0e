// run_quorix.h: runs the built quorix in a directory of its own and captures all
// it says, for golden tests that compare stdout, stderr, exit status and files
// byte for byte. QUORIX_TEST_WRAPPER (for instance "valgrind -q
// --error-exitcode=99") is put in front of the command when set.
#pragma once

#include <string>
#include <vector>

namespace qtest {

// The line before the first file of a run that loads files (-C, -D, -R, -F, -M,
// -J) when the command line gives no site: no -S, -n, -w or -e.
inline const std::string no_site_line =
    "*No observing site given (-S, or -n, -w and -e): the sun is computed for 0 N, 0 W, 0 m\n";

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A fresh temporary directory, removed with everything in it on destruction.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const {
        return path + "/" + name;
    }
};

// The argv of `words` for a call in this process (quorix_run, read_options): a
// pointer to each word and a null behind them; valid as long as `words` is.
std::vector<char*> argv_of(std::vector<std::string>& words);

// Runs `quorix args...` with `cwd` as working directory and no standard input.
// When stdout_path is not empty, standard output goes to that file instead.
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdout_path = "");

// What else a run can be given. Where its standard streams go: by default
// standard output and standard error are pipes captured into run_result and
// standard input is /dev/null (or a file given); either output can go to a file, standard error
// onto standard output's descriptor (2>&1), either can be a pipe whose reader
// has gone (| head that has ended), and any of them can be closed (0<&- >&-
// 2>&-; such a run goes without QUORIX_TEST_WRAPPER). A file-size limit
// (RLIMIT_FSIZE; the signal dispositions stay as the tool finds them), a umask,
// signals set to their default action or ignored before the exec (a case that
// stands for a caller who does that says why), and, when the tests run as root,
// the user and group nobody (65534), so that permission checks apply.
struct run_options {
    std::string stdin_path;             // not empty: standard input from this file
    int stdin_fd = -1;                  // not -1: standard input is this descriptor (a pipe)
    std::string stdout_path;            // not empty: standard output into this file
    std::string stderr_path;            // not empty: standard error into this file (/dev/full)
    bool stderr_to_stdout = false;      // standard error on standard output's descriptor
    bool stdout_reader_gone = false;    // standard output a pipe whose reading end is closed
    bool stderr_reader_gone = false;    // the same for standard error
    std::vector<int> closed;            // descriptors closed before the exec
    long long file_size_limit = -1;     // bytes; -1: none
    long long address_space_limit = -1; // RLIMIT_AS, bytes; -1: none (and no wrapper then)
    int umask = -1;                     // -1: the test's own
    std::vector<int> default_signals;   // set to SIG_DFL before the exec
    std::vector<int> ignored_signals;   // set to SIG_IGN before the exec
    bool as_nobody = false;
};
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const run_options& options);

// A run started and not yet waited for, to be ended by finish_quorix (which
// reads its streams to their end and waits for it).
struct started_run {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
started_run start_quorix(const std::vector<std::string>& args, const std::string& cwd,
                         const run_options& options);
run_result finish_quorix(started_run* run);

// Watches a directory for entries created in it from its construction on.
struct dir_watch {
    int fd = -1;
    explicit dir_watch(const std::string& dir);
    ~dir_watch();
    dir_watch(const dir_watch&) = delete;
    dir_watch& operator=(const dir_watch&) = delete;
    // Waits up to `ms` milliseconds for an entry whose name begins with `prefix`;
    // true as soon as one is created.
    bool wait_for(const std::string& prefix, int ms);
};

// Why the user nobody cannot run the built tool in `dir` (a build or test folder
// under a home of mode 0700, such as root's), or "" when it can or when the tests
// do not run as root (as_nobody then changes nothing).
std::string nobody_cannot_run_in(const std::string& dir);

// A tmpfs of `kib` KiB mounted over the empty directory `path` in a mount
// namespace of this test process's own, so that a disk can fill up; unmounted on
// destruction. Needs root (or a user namespace); `why_not` says why it could not
// be made, and is empty when it was.
struct small_disk {
    std::string path;
    std::string why_not;
    small_disk(const std::string& dir, int kib);
    ~small_disk();
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
};
// Fills the file system of `dir` with the file `dir`/`name` up to its last byte,
// then gives back `pages` pages of 4 KiB; false when it cannot.
bool fill_disk(const std::string& dir, const std::string& name, int pages);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_text(const std::string& path, const std::string& text);
// Names of the entries of `dir`, sorted, without . and ..
std::vector<std::string> list_dir(const std::string& dir);

// The usage text as it reads with the given -w, -n and -e defaults (and 0 for -t
// and -u), written out from its lines.
// "*Block %d (type %d) of %s ends past the end of the file: %lld + %lld bytes >
// %lld\n": a directory entry whose block ends past the end of its file, as -B
// and -L say after the listing (and -J in its error, without the line end).
std::string past_end_line(int number, int type, const std::string& file, long long offset,
                          long long bytes, long long size);

// The usage text with the values of -w, -n and -e, and the -u line: the hours of
// a -u given before the -h (u), else the line that names the zone in TIM.
std::string usage_text(const std::string& w, const std::string& n, const std::string& e,
                       const std::string& u = "");

// The folder of real sample files, or "" when it is absent.
std::string samples_dir();
// The folder samples_dir() looks for (QUORIX_SAMPLES at configure time), for the
// message of a test that skips without it.
std::string samples_wanted();

} // namespace qtest
