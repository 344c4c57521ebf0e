#include "run_quorix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUORIX_BIN
#define QUORIX_BIN "quorix"
#endif
#ifndef QUORIX_SAMPLES
#define QUORIX_SAMPLES ""
#endif

namespace qtest {

temp_dir::temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quorix-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
}

temp_dir::~temp_dir() {
    if (path.empty()) return;
    std::error_code ec;
    // A test may have made the directory read-only; give the rights back first.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
}

static std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text ? text : "");
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& stdout_path) {
    run_options options;
    options.stdout_path = stdout_path;
    return run_quorix(args, cwd, options);
}

// In the child, before the exec: the limits, dispositions and user a run asks for.
static void apply_options(const run_options& options) {
    if (options.address_space_limit >= 0) {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(options.address_space_limit);
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(125);
    }
    if (options.file_size_limit >= 0) {
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(options.file_size_limit);
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
    }
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    for (int sig : options.default_signals)
        signal(sig, SIG_DFL);
    for (int sig : options.ignored_signals)
        signal(sig, SIG_IGN);
    if (options.as_nobody && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
}

// A pipe whose reading end is closed, its writing end at `fd`.
static void pipe_without_reader(int fd) {
    int p[2];
    if (pipe(p) != 0) _exit(125);
    close(p[0]);
    dup2(p[1], fd);
}

started_run start_quorix(const std::vector<std::string>& args, const std::string& cwd,
                         const run_options& options) {
    started_run run;
    // A wrapper such as valgrind cannot start with a standard descriptor closed, so
    // such runs go without it.
    std::vector<std::string> cmd;
    // A memory limit is meant for the tool, not for a wrapper such as valgrind.
    if (options.closed.empty() && options.address_space_limit < 0)
        cmd = split_words(std::getenv("QUORIX_TEST_WRAPPER"));
    cmd.push_back(QUORIX_BIN);
    cmd.insert(cmd.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : cmd)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) return run;
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int in = options.stdin_fd >= 0
                     ? options.stdin_fd
                     : open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(),
                            O_RDONLY);
        dup2(in, 0);
        if (!options.stdout_path.empty()) {
            int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        } else if (options.stdout_reader_gone) {
            pipe_without_reader(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        if (!options.stderr_path.empty()) {
            int fd = open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
        } else if (options.stderr_reader_gone)
            pipe_without_reader(2);
        else
            dup2(options.stderr_to_stdout ? 1 : err_pipe[1], 2);
        apply_options(options);
        // Every other descriptor goes, so that a closed one stays free.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        for (int fd : options.closed)
            close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    run.pid = pid;
    run.out_fd = out_pipe[0];
    run.err_fd = err_pipe[0];
    return run;
}

run_result finish_quorix(started_run* run) {
    run_result r;
    if (run->pid < 0) return r;
    pollfd fds[2] = {{run->out_fd, POLLIN, 0}, {run->err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(run->pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    *run = started_run{};
    return r;
}

run_result run_quorix(const std::vector<std::string>& args, const std::string& cwd,
                      const run_options& options) {
    started_run run = start_quorix(args, cwd, options);
    return finish_quorix(&run);
}

dir_watch::dir_watch(const std::string& dir) {
    fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd >= 0 && inotify_add_watch(fd, dir.c_str(), IN_CREATE) < 0) {
        close(fd);
        fd = -1;
    }
}

dir_watch::~dir_watch() {
    if (fd >= 0) close(fd);
}

bool dir_watch::wait_for(const std::string& prefix, int ms) {
    if (fd < 0) return false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len > 0 && std::strncmp(e->name, prefix.c_str(), prefix.size()) == 0)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

std::string nobody_cannot_run_in(const std::string& dir) {
    if (geteuid() != 0) return "";
    int p[2];
    if (pipe(p) != 0) return "cannot make a pipe to ask";
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        std::string why;
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            why = "cannot become nobody: " + std::string(std::strerror(errno));
        else if (access(QUORIX_BIN, X_OK) != 0)
            why = std::string("nobody cannot run ") + QUORIX_BIN + ": " + std::strerror(errno);
        else if (access(dir.c_str(), X_OK) != 0)
            why = "nobody cannot enter " + dir + ": " + std::strerror(errno);
        if (!why.empty() && write(p[1], why.data(), why.size()) < 0) _exit(1);
        _exit(0);
    }
    close(p[1]);
    std::string why;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        why.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return why;
}

small_disk::small_disk(const std::string& dir, int kib) {
    if (unshare(CLONE_NEWNS) != 0) {
        why_not = std::string("no mount namespace of our own: ") + std::strerror(errno);
        return;
    }
    // Mounts made here must not reach the system's namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_not = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return;
    }
    const std::string size = "size=" + std::to_string(kib) + "k,mode=0777";
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) {
        why_not = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    path = dir;
}

small_disk::~small_disk() {
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
}

bool fill_disk(const std::string& dir, const std::string& name, int pages) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static const char page[4096] = {};
    off_t size = 0;
    for (;;) {
        const ssize_t n = write(fd, page, sizeof page);
        if (n <= 0) break;
        size += n;
    }
    const bool full = errno == ENOSPC;
    const off_t keep = size - off_t{4096} * pages;
    const bool ok = full && keep >= 0 && ftruncate(fd, keep) == 0;
    close(fd);
    return ok;
}

std::string read_file(const std::string& path) {
    std::string s;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        s.append(buf, n);
    std::fclose(fp);
    return s;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void write_text(const std::string& path, const std::string& text) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return;
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string usage_text(const std::string& w, const std::string& n, const std::string& e,
                       const std::string& u) {
    const std::string u_line =
        u.empty() ? "   -u is UTC time offset defaults to the zone in TIM [hours]\n"
                  : "   -u is UTC time offset defaults to " + u + " [hours]\n";
    return "usage: quorix -wXXX -nXXX -eXXX -tNNN -s -Ssss -[C|L|B|P|D|M|J] -[R|F]ssss file1 file2 ...\n"
           "where:\n"
           "   -w is west longitude defaults to " +
           w +
           " [decimal degrees]\n"
           "   -n is north latitude defaults to " +
           n +
           " [decimal degrees]\n"
           "   -e is elevation defaults to " +
           e +
           " [meters]\n"
           "   -t is time offset defaults to 0 [seconds]\n" +
           u_line +
           "   -s swap bytes on opus read defaults to No Swap\n"
           "   -S set lat lon & alt for [TAB | FL0 | MLO | KPK | PKF | MSA | SGP | TMK]\n"
           "   -C short listing of file contents\n"
           "   -L long listing of file contents\n"
           "   -B list file blocks\n"
           "   -P list time stamps\n"
           "   -M make Linefit microwindow files\n"
           "   -R write 'C' bnr for type     [TRAN | SNG2 | IFG2 | EMIS | IFGM | PHAS | SNGC] ex. -RSNGC \n"
           "   -F write FORTRAN bnr for type [TRAN | SNG2 | IFG2 | EMIS | IFGM | PHAS | SNGC] ex. -FEMIS \n"
           "   -D one line param list for database\n"
           "   -J one JSON line per file\n"
           "   long options: --sites=FILE --files-from=FILE --null --kind=NAME --pressure=HPA "
           "--temperature=C --stats --check[=structure] --min-points=N --dc-min=X --dc-var=X "
           "--limits=MIN,MAX --expect-dc --met=FILE --met-columns=ROLES --met-utc-offset=HOURS "
           "--met-interpolation=linear|nearest --met-max-gap=SECONDS --slices --jobs=N --help "
           "--version\n";
}

std::string samples_wanted() {
    return QUORIX_SAMPLES;
}

std::string samples_dir() {
    std::string dir = QUORIX_SAMPLES;
    struct stat st;
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return dir;
}

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace qtest

namespace qtest {

std::string past_end_line(int number, int type, const std::string& file, long long offset,
                          long long bytes, long long size) {
    return "*Block " + std::to_string(number) + " (type " + std::to_string(type) + ") of " + file +
           " ends past the end of the file: " + std::to_string(offset) + " + " +
           std::to_string(bytes) + " bytes > " + std::to_string(size) + "\n";
}

} // namespace qtest
