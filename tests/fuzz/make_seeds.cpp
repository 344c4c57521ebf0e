// make_seeds DIR: writes the seed corpus of the fuzz targets with the project's
// test writer: DIR/opus/ holds OPUS files (both byte orders, every spectrum kind,
// cut and malformed ones), DIR/cutmws/ holds cutmws.inp texts for "m.0".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"

using namespace opusw;

static int written = 0;

static void put(const std::string& path, const bytes& b) {
    if (write_file(path, b)) ++written;
}

static void put_text(const std::string& path, const std::string& text) {
    put(path, bytes(text.begin(), text.end()));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/opus");
    std::filesystem::create_directories(dir + "/cutmws");
    const std::string o = dir + "/opus/";

    for (bool swapped : {false, true}) {
        const std::string tag = swapped ? "be_" : "le_";
        fixture::measurement m;
        m.swapped = swapped;
        file f = fixture::solar_measurement(m);
        put(o + tag + "solar", build(f));
        file cut = f;
        cut.truncate = 900;
        put(o + tag + "cut", build(cut));

        file emission = f;
        fixture::drop_block(emission, 1047);
        emission.blocks.push_back(params(11295, fixture::find_block(f, 1047)->items));
        emission.blocks.push_back(data(11279, fixture::ramp(8)));
        put(o + tag + "emission", build(emission));

        file kinds = f;
        const int32_t param_types[] = {2071, 3095, 11295, 33815, 34839, 5151};
        for (int32_t t : param_types)
            kinds.blocks.push_back(params(t, fixture::find_block(f, 1047)->items));
        put(o + tag + "kinds", build(kinds));

        file odd = f;
        opusw::block& aq = *fixture::find_block(odd, 48);
        fixture::set_item(aq, raw("ODD", 7, 2, {1, 2, 3, 4}));
        fixture::set_item(aq, raw("DOT", 11822, 0));
        fixture::set_item(aq, enum_char("CHR", "ABCDEFG", 3));
        fixture::set_item(aq, string("LNG", std::string(300, 'x')));
        odd.blocks[0].type |= 0x40000000;
        put(o + tag + "odd_items", build(odd));
    }
    file tiny;
    tiny.count = 0x7fffffff;
    put(o + "huge_count", build(tiny));
    put_text(o + "text", "Not an OPUS file at all.\n");

    const std::string c = dir + "/cutmws/";
    put_text(c + "basic", "$ file\nm.0 3\n$ windows\n2\n$\n4090.0,4092.0\n4085.5,4086.0\n"
                          "$ prefix\nmw_\n$ names\na.dat b.dat\n");
    put_text(c + "empty_windows", "$\nm.0 3\n$\n0\n$\n$\nx\n$\n");
    put_text(c + "type2", "comment words $\nm.0 2\n");
    put_text(c + "reversed", "$\nm.0 3\n$\n1\n$\n4092.0,4090.0\n$\np\n$\nw\n");
    return written > 0 ? 0 : 1;
}
