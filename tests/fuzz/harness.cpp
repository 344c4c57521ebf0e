#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "state/state.h"

// Replaces the library's end_run: the job that asked to end the run returns to
// the fuzz target through the frames above it, closing what they hold.
void end_run(int status) {
    std::fflush(stdout);
    throw fuzz::run_ended{status};
}

namespace fuzz {

const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quorix-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made || chdir(made) != 0) std::abort();
        return std::string(made);
    }();
    return dir;
}

bool put_file(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* fp = std::fopen(name.c_str(), "wb");
    if (!fp) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && ok;
}

} // namespace fuzz
