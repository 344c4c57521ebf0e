// run_quorix.h: runs the built quorix in a directory of its own and captures all
// it says, for golden tests that compare stdout, stderr, exit status and files
// byte for byte. QUORIX_TEST_WRAPPER (for instance "valgrind -q
// --error-exitcode=99") is put in front of the command when set.
#pragma once

#include <string>
#include <vector>

namespace qtest {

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

// Runs `quorix args...` with `cwd` as working directory and no standard input.
// When stdout_path is not empty, standard output goes to that file instead.
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdout_path = "");

// What else a run can be given. Where its standard streams go: by default
// standard output and standard error are pipes captured into run_result and
// standard input is /dev/null; standard output can go to a file, standard error
// onto standard output's descriptor (2>&1), and any of them can be closed
// (0<&- >&- 2>&-; such a run goes without QUORIX_TEST_WRAPPER). A file-size
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write past it fails with
// EFBIG), a umask, and, when the tests run as root, the user and group nobody
// (65534), so that permission checks apply.
struct run_options {
    std::string stdout_path;        // not empty: standard output into this file
    bool stderr_to_stdout = false;  // standard error on standard output's descriptor
    std::vector<int> closed;        // descriptors closed before the exec
    long long file_size_limit = -1; // bytes; -1: none
    int umask = -1;                 // -1: the test's own
    bool as_nobody = false;
};
run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const run_options& options);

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
std::string usage_text(const std::string& w, const std::string& n, const std::string& e);

// The folder of real sample files, or "" when it is absent.
std::string samples_dir();
// The folder samples_dir() looks for (QUORIX_SAMPLES at configure time), for the
// message of a test that skips without it.
std::string samples_wanted();

} // namespace qtest
