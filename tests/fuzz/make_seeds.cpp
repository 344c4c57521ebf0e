// make_seeds DIR: writes the seed corpus of the fuzz targets with the project's
// test writer, one folder per target:
//   DIR/opus/         OPUS files: both byte orders, every spectrum kind, cut and
//                     malformed ones
//   DIR/opus_large/   the same, and files whose directory or blocks lie in the
//                     copy that the target writes above 1 MiB
//   DIR/cutmws/       cutmws.inp texts for the fixed measurement "m.0"
//   DIR/cutmws_opus/  the OPUS files, and ones made for the cutter's windows
//   DIR/met/          logger files for the columns the met target reads
// Then it runs the built quorix -M on the cutter seeds that must reach the window
// cutting, and fails unless each writes its window files with the lines expected.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cutter_inputs.h"
#include "fixtures.h"
#include "harness.h"
#include "opus_writer.h"
#include "run_quorix.h"

using namespace opusw;

static int written = 0;

static void put(const std::string& path, const bytes& b) {
    if (write_file(path, b)) ++written;
}

static void put_text(const std::string& path, const std::string& text) {
    put(path, bytes(text.begin(), text.end()));
}

static void put_in(const std::vector<std::string>& dirs, const std::string& name, const bytes& b) {
    for (const std::string& d : dirs)
        put(d + name, b);
}

static uint32_t seeds_get_u32(const bytes& b, size_t at, bool swapped) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = b[at + static_cast<size_t>(swapped ? i : 3 - i)];
        v = v << 8 | byte;
    }
    return v;
}

static void seeds_set_u32(bytes& b, size_t at, uint32_t v, bool swapped) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(swapped ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}

// `b` (as the writer builds it: directory at 24, count at 20) with the offsets of
// directory entries 1 and up raised by large_copy_at when `blocks`, else with D
// raised by it: the large target finds that part in its copy above 1 MiB.
static bytes seeds_raised(bytes b, bool swapped, bool blocks) {
    const auto up = static_cast<uint32_t>(fuzz::large_copy_at);
    if (!blocks) {
        seeds_set_u32(b, 12, seeds_get_u32(b, 12, swapped) + up, swapped);
        return b;
    }
    const uint32_t count = seeds_get_u32(b, 20, swapped);
    for (uint32_t i = 1; i < count; ++i) {
        const size_t at = 24 + 12 * size_t{i} + 8;
        seeds_set_u32(b, at, seeds_get_u32(b, at, swapped) + up, swapped);
    }
    return b;
}

static void opus_seeds(const std::string& dir) {
    const std::vector<std::string> all = {dir + "/opus/", dir + "/opus_large/",
                                          dir + "/cutmws_opus/"};
    const std::string large = dir + "/opus_large/";
    const std::string cutter = dir + "/cutmws_opus/";
    for (bool swapped : {false, true}) {
        const std::string tag = swapped ? "be_" : "le_";
        fixture::measurement m;
        m.swapped = swapped;
        file f = fixture::solar_measurement(m);
        const bytes solar = build(f);
        put_in(all, tag + "solar", solar);
        put(large + tag + "high_blocks", seeds_raised(solar, swapped, true));
        put(large + tag + "high_directory", seeds_raised(solar, swapped, false));
        file cut = f;
        cut.truncate = 900;
        put_in(all, tag + "cut", build(cut));

        file emission = f;
        fixture::drop_block(emission, 1047);
        emission.blocks.push_back(params(11295, fixture::find_block(f, 1047)->items));
        emission.blocks.push_back(data(11279, fixture::ramp(8)));
        put_in(all, tag + "emission", build(emission));

        file kinds = f;
        const int32_t param_types[] = {2071, 3095, 11295, 33815, 34839, 5151};
        for (int32_t t : param_types)
            kinds.blocks.push_back(params(t, fixture::find_block(f, 1047)->items));
        put_in(all, tag + "kinds", build(kinds));

        file odd = f;
        opusw::block& aq = *fixture::find_block(odd, 48);
        fixture::set_item(aq, raw("ODD", 7, 2, {1, 2, 3, 4}));
        fixture::set_item(aq, raw("DOT", 11822, 0));
        fixture::set_item(aq, enum_char("CHR", "ABCDEFG", 3));
        fixture::set_item(aq, string("LNG", std::string(300, 'x')));
        odd.blocks[0].type |= 0x40000000;
        put_in(all, tag + "odd_items", build(odd));

        // For the cutter: ascending storage, a data block shorter than NPT, and
        // values that add up to zero in a window.
        fixture::measurement up = m;
        up.fxv = 3985.0;
        up.lxv = 4000.0;
        put(cutter + tag + "ascending", build(fixture::solar_measurement(up)));
        file short_block = f;
        fixture::find_block(short_block, 1031)->floats.resize(10);
        put(cutter + tag + "short_block", build(short_block));
        file zeros = f;
        fixture::find_block(zeros, 1031)->floats.assign(16, 0.0f);
        put(cutter + tag + "zeros", build(zeros));
    }
    file tiny;
    tiny.count = 0x7fffffff;
    put_in(all, "huge_count", build(tiny));
    put_in(all, "text", bytes{'N', 'o', 't', ' ', 'O', 'P', 'U', 'S', '\n'});
}

// A cutmws.inp seed; `windows` lists the files it must write and the number of
// lines of each when run over the cutter's measurement, empty when it is not
// meant to reach the cutting.
struct cutter_seed {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, int>> windows;
};

// A window that holds no point of the spectrum gets no file, and the run ends with 12.
static constexpr int no_file = -1;
static constexpr int status_empty_window = 12;

// The measurement runs from 4084.25 up to 4100 after its reversal, spaced 0.25.
static const std::vector<cutter_seed> cutter_seeds = {
    {"basic",
     "file $\nm.0 3\nwindows $\n2\nlow,high $\n4090.0,4092.0\n4085.5,4086.0\n"
     "prefix $\nmw_\nnames $\na.dat b.dat\n",
     {{"mw_a.dat", 9}, {"mw_b.dat", 3}}},
    {"edges",
     "Windows for $linefit m.0 3\n$\n4\n$\n4084.0,4085.0\n4099.5,4200.0\n4090.1,4090.2\n"
     "1.0,2.0\n$\nx\n$\nlow high one out\n",
     {{"xlow", 4}, {"xhigh", 3}, {"xone", 1}, {"xout", no_file}}},
    {"reversed", "$\nm.0 3\n$\n1\n$\n4092.0,4090.0\n$\np\n$\nw\n", {{"pw", no_file}}},
    {"empty_windows", "$\nm.0 3\n$\n0\n$\n$\nx\n$\n", {}},
    {"type2", "comment words $\nm.0 2\n", {}},
    {"glued", "$\nm.0 3\n$5\n1\n$\n4090.0,4091.0\n$\nq\n$\nr\n", {{"qr", 5}}},
};

static int lines_of(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Runs quorix -M over `inp` and `measurement` in a fresh directory; true when
// every window file expected is there with its number of lines, every one
// expected as no_file is absent, and the status says whether one was.
static bool cuts_as_expected(const std::string& what, const std::string& inp,
                             const bytes& measurement,
                             const std::vector<std::pair<std::string, int>>& windows) {
    qtest::temp_dir dir;
    if (dir.path.empty() || !write_file(dir.file("m.0"), measurement)) return false;
    qtest::write_text(dir.file("cutmws.inp"), inp);
    const qtest::run_result r = qtest::run_quorix({"-M", "m.0"}, dir.path);
    bool empty = false;
    for (const auto& window : windows)
        empty = empty || window.second == no_file;
    bool ok = r.status == (empty ? status_empty_window : 0);
    for (const auto& [file, lines] : windows) {
        const bool there = qtest::file_exists(dir.file(file));
        if (lines == no_file) {
            if (there) {
                std::fprintf(stderr, "make_seeds: %s: window file %s written\n", what.c_str(),
                             file.c_str());
                ok = false;
            }
            continue;
        }
        if (!there || lines_of(qtest::read_file(dir.file(file))) != lines) {
            std::fprintf(stderr, "make_seeds: %s: window file %s %s\n", what.c_str(), file.c_str(),
                         there ? "has other lines than expected" : "not written");
            ok = false;
        }
    }
    if (!ok)
        std::fprintf(stderr, "make_seeds: %s: status %d\n%s", what.c_str(), r.status,
                     r.err.c_str());
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const char* target : {"opus", "opus_large", "cutmws", "cutmws_opus", "met"})
        std::filesystem::create_directories(dir + "/" + target);
    opus_seeds(dir);
    // Logger files in the layouts fuzz_met reads: every form of time and field.
    static const char* const met_seeds[][2] = {
        {"iso", "# logger\nt,p,T,RH\n2022-06-02T05:00:00Z,1000,293.15,40\n"
                "2022-06-02 05:00:10.25+02:00,1000.5,293.2,nan\n2022-06-02T05:00:10.25,x,,\n"},
        {"pair", "d c p\r\n02.06.2022 05:00 100000\r\n2022/06/02 5:01:30.5 100010\r\n"},
        {"unix", "\xEF\xBB\xBF\"e\";\"p\";\"T\"\n1654146000000;998.2;20\n1654146000000;998.3;21\n"
                 "1654146060000;1e3;-3\n"},
    };
    for (const auto& m : met_seeds)
        put_text(dir + "/met/" + m[0], m[1]);

    bool cuts = true;
    const bytes measurement = build(fuzz::cutter_measurement());
    for (const cutter_seed& s : cutter_seeds) {
        put_text(dir + "/cutmws/" + s.name, s.text);
        if (!s.windows.empty())
            cuts =
                cuts_as_expected(std::string("cutmws/") + s.name, s.text, measurement, s.windows) &&
                cuts;
    }
    // The fixed input of fuzz_cutmws_opus over its solar seed: 4 points from 3987,
    // one at 3995, no file for the reversed window, 3985 to 3987, 3998 to 4000, no file.
    cuts =
        cuts_as_expected(
            "cutmws_opus/le_solar", fuzz::cutter_fixed_input, build(fixture::solar_measurement()),
            {{"w_a", 4}, {"w_b", 1}, {"w_c", no_file}, {"w_d", 3}, {"w_e", 3}, {"w_f", no_file}}) &&
        cuts;
    std::printf("%d seeds written\n", written);
    return written > 0 && cuts ? 0 : 1;
}
