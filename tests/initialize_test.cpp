// initialize_test.cpp: the short listing of `quorix -C`, run on writer-built
// files in a temporary directory and compared byte for byte on standard error,
// standard output and exit status; then the real sample files.
//
// The expected listings are written out from the listing's formats: every
// value column is a %16 conversion, right-aligned in 16 places behind one blank
// (a longer value stands whole). The solar numbers were worked out separately
// from the solar position and Earth radius formulas for each date and site.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run_quorix.h"

namespace {

using qtest::run_quorix;
using qtest::temp_dir;

// `v` right-aligned in 16 places, as "%16..." prints it.
std::string col(const std::string& v) {
    return std::string(v.size() < 16 ? 16 - v.size() : 0, ' ') + v;
}

// A listing line: its label text up to the colon and two blanks, then the values.
std::string row(const std::string& label, const std::vector<std::string>& values) {
    std::string s = label;
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? " " : "") + col(values[i]);
    return s + "\n";
}

const std::string date_label = "     Date and Time String   :  ";
const std::string fov_label = "     FOV, FOC, ABP          :  ";
const std::string apt_label = "     APT, PGN, OPF          :  ";
const std::string vel_label = "     VEL, LPF, HPF          :  ";

std::string utc_line(const std::string& date_time) {
    return "  Corrected UTC Date Time from Phase block: " + date_time + "\n";
}
std::string site_row(const std::vector<std::string>& v) {
    return row("     N Lat, W Lon, Alt      :  ", v);
}
std::string sun_row(const std::vector<std::string>& v) {
    return row("     S Azi, S Zen, RoE      :  ", v) + "\n";
}

// The short listing, group by group, so that a case changes only its own lines
// and a failure takes the groups printed before it.
struct listing {
    std::string file;
    std::string acquisition =
        "  Acquisition Param Block Read OK.\n" +
        row("     NSS, GSW, GSG          :  ", {"2", "1", "1"}) +
        row("     RES, LFW, HFW          :  ", {"0.020000", "0.0", "15798.0"});
    std::string ft = "  FT Param Block Read OK.\n" +
                     row("     LFQ, HFQ, APF          :  ", {"3800.0000", "11000.0000", "BX"}) +
                     row("     PHR, ZFF, PHZ          :  ", {"1.000000", "2", "ML"});
    std::string optic_head = "  Optic Param Block Read OK.\n";
    std::string apt = row(apt_label, {"1.0 mm", "3", "Filter 3"});
    std::string bms =
        row("     BMS, DTC, SRC          :  ", {"CaF2", "RT-InGaAs [Internal]", "Sun"});
    std::string vel = row(vel_label, {"10.0", "10", "0"});
    std::string instrument =
        "  Instrument Param Block Read OK.\n" +
        row("     DUR, ASG, LWN          :  ", {"56.4000", "0", "15798.000000"}) +
        row("     GFW, FBW, INS          :  ", {"1", "0", "IFS 125HR"}) +
        row("     LFL, HFL, SSP          :  ", {"0.0000", "15798.0000", "1"}) +
        row("     LFF, HFF, DFR          :  ", {"3800.0000", "11000.0000", "1"});
    std::string fov = row(fov_label, {"2.3923", "418.0000", "0"});
    std::string interferogram = "  Interferogram Param Block Read NOT OK!\n";
    std::string choice = "  Single Channel Param Block Read OK.\n";
    std::string spectrum_date = row(date_label, {"21/06/2010", "19:00:00"});
    std::string spectrum =
        row("     FXV, LXV, NPT          :  ", {"4000.0000", "3985.0000", "16"}) +
        row("     MNY, MXY, CSF          :  ", {"0.0125", "0.812500", "1.0"}) +
        row("     NF1, NF2, SN1          :  ", {"0.0021", "0.0034", "1250.5"});
    std::string date_source =
        "  Phase Param Block Read OK.\n" + row(date_label, {"21/06/2010", "19:00:00"});
    std::string utc = utc_line("06/21/2010\t19:00:00");
    // -n40 -w105 -e1612; 21 June 2010 19:00:00 UTC
    std::string site = site_row({"40.00", "105.00", "1612.0"});
    std::string sun = sun_row({"358.5112", "16.5670", "6361.8427"});

    explicit listing(const std::string& name) : file(" File: <" + name + ">\n") {}

    std::string optic() const {
        return optic_head + apt + bms + vel;
    }
    // Everything printed before the spectrum is chosen.
    std::string before_choice() const {
        return file + acquisition + ft + optic() + instrument + fov + interferogram;
    }
    std::string all() const {
        return before_choice() + choice + spectrum_date + spectrum + date_source + utc + site + sun;
    }
};

const std::vector<std::string> site_options = {"-n40", "-w105", "-e1612"};

std::vector<std::string> args(std::vector<std::string> before,
                              const std::vector<std::string>& files) {
    std::vector<std::string> a = site_options;
    a.insert(a.end(), before.begin(), before.end());
    a.insert(a.end(), files.begin(), files.end());
    return a;
}

std::string init_error(int rc) {
    return " Initialize error rc = " + std::to_string(rc) + " \n";
}

void write_fixture(const temp_dir& d, const std::string& name, const opusw::file& f) {
    ASSERT_TRUE(fixture::write(d.file(name), f)) << name;
}

// The fixture with its single-channel blocks turned into another kind's.
opusw::file kind_only(int32_t data_type, int32_t param_type, bool phase) {
    fixture::measurement m;
    m.phase = phase;
    opusw::file f = fixture::solar_measurement(m);
    fixture::find_block(f, 1031)->type = data_type;
    fixture::find_block(f, 1047)->type = param_type;
    return f;
}

void expect_run(const qtest::run_result& r, const std::string& err, const std::string& out,
                int status) {
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.status, status);
}

// ---- Successful loads --------------------------------------------------------------

TEST(initialize_listing, single_channel_dated_by_phase_block) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    // The spectrum's own stamp differs, so the listing shows which one is used.
    fixture::set_item(*fixture::find_block(f, 1047), opusw::string("TIM", "18:30:00.000 (GMT+0)"));
    write_fixture(d, "sun.0", f);
    listing want("sun.0");
    want.spectrum_date = row(date_label, {"21/06/2010", "18:30:00"});
    expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
}

TEST(initialize_listing, single_channel_without_phase_block) {
    temp_dir d;
    fixture::measurement m;
    m.phase = false;
    write_fixture(d, "sun.0", fixture::solar_measurement(m));
    listing want("sun.0");
    want.date_source = "  PHAS Param Block Read NOT OK!!\n"
                       "  Using DATE & TIME from Param Block : SNGC\n" +
                       row(date_label, {"21/06/2010", "19:00:00"});
    expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
}

TEST(initialize_listing, automatic_choice_falls_back_to_emission_and_transmittance) {
    struct choice_case {
        const char* what;
        int32_t data_type, param_type;
        bool phase;
        const char* choice;
        const char* date_source_head;
    };
    const choice_case cases[] = {
        {"emission", 11279, 11295, true,
         "*Could not read Single Channel Param Block...\n"
         "  Emission Param Block Read OK.\n",
         "  Phase Param Block Read OK.\n"},
        {"transmittance", 5135, 5151, false,
         "*Could not read Single Channel Param Block...\n"
         "*Could not read Single Chan or Emission Param Block...\n"
         "  Transmittance Param Block Read OK.\n",
         "  PHAS Param Block Read NOT OK!!\n"
         "  Using DATE & TIME from Param Block : TRAN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        write_fixture(d, "sun.0", kind_only(c.data_type, c.param_type, c.phase));
        listing want("sun.0");
        want.choice = c.choice;
        want.date_source = c.date_source_head + row(date_label, {"21/06/2010", "19:00:00"});
        expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
    }
}

TEST(initialize_listing, named_kind_that_is_present) {
    temp_dir d;
    write_fixture(d, "sun.0", fixture::solar_measurement());
    listing want("sun.0");
    want.choice = "  SNGC Param Block Read OK.\n";
    expect_run(run_quorix(args({"-RSNGC", "-C"}, {"sun.0"}), d.path), want.all(), "", 0);
}

TEST(initialize_listing, interferogram_parameters_are_listed) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    f.blocks.push_back(opusw::params(
        2071, {opusw::int32("DPF", 1), opusw::int32("NPT", 228512), opusw::real64("FXV", 0.0),
               opusw::real64("LXV", 228511.0), opusw::real64("CSF", 0.25),
               opusw::real64("MXY", 2.5), opusw::real64("MNY", -1.25),
               opusw::enumeration("DXU", "PNT"), opusw::string("DAT", "21/06/2010"),
               opusw::string("TIM", "18:59:30.125 (GMT+0)"), opusw::end()}));
    write_fixture(d, "sun.0", f);
    listing want("sun.0");
    want.interferogram = "  Interferogram Param Block Read OK.\n" +
                         row(date_label, {"21/06/2010", "18:59:30"}) +
                         row("     MNY, MXY, CSF          :  ", {"-1.2500", "2.5000", "0.2500"}) +
                         row("     NPT, DXU               :  ", {"228512", "PNT"});
    expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
}

// Code fields of four characters carry no zero: each column shows its own four.
TEST(initialize_listing, four_character_codes_print_whole_and_alone) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    opusw::block& optic = *fixture::find_block(f, 96);
    fixture::set_item(optic, opusw::enumeration("VEL", "40.0"));
    fixture::set_item(optic, opusw::enumeration("HPF", "1000"));
    fixture::set_item(optic, opusw::enumeration("LPF", "5000"));
    fixture::set_item(optic, opusw::enumeration("PGN", "1234"));
    write_fixture(d, "sun.0", f);
    listing want("sun.0");
    want.apt = row(apt_label, {"1.0 mm", "1234", "Filter 3"});
    want.vel = row(vel_label, {"40.0", "5000", "1000"});
    expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
}

TEST(initialize_listing, both_byte_orders) {
    temp_dir d;
    fixture::measurement m;
    m.swapped = true;
    write_fixture(d, "swapped.0", fixture::solar_measurement(m));
    write_fixture(d, "native.0", fixture::solar_measurement());
    expect_run(run_quorix(args({"-s", "-C"}, {"swapped.0"}), d.path), listing("swapped.0").all(),
               "", 0);
    expect_run(run_quorix(args({"-C"}, {"native.0"}), d.path), listing("native.0").all(), "", 0);
    // Read in the wrong order, not even the acquisition parameters are found;
    // the reason is followed by what to do about it.
    expect_run(run_quorix(args({"-C"}, {"swapped.0"}), d.path),
               " File: <swapped.0>\n*Could not find blocktype 30\n"
               "*swapped.0 is an OPUS file of the other byte order (the option -s swaps)\n",
               init_error(3), 3);
    expect_run(run_quorix(args({"-s", "-C"}, {"native.0"}), d.path),
               " File: <native.0>\n*Could not find blocktype 30\n"
               "*native.0 is an OPUS file of this machine's byte order (leave out the option -s)\n",
               init_error(3), 3);
}

TEST(initialize_listing, site_from_table_overrides_longitude_option) {
    temp_dir d;
    write_fixture(d, "sun.0", fixture::solar_measurement());
    listing want("sun.0");
    want.site = site_row({"31.96", "111.59", "2060.0"});
    want.sun = sun_row({"322.0645", "10.5585", "6364.9275"});
    // The table's own UTC offset (-7) does not apply: -u gives 0.
    expect_run(run_quorix({"-SKPK", "-w105", "-C", "sun.0"}, d.path), want.all(), "", 0);
}

// ---- Aperture and field of view ----------------------------------------------------

TEST(initialize_listing, aperture_and_field_of_view) {
    struct fov_case {
        const char* what;
        const char* apt; // null: no APT item
        double foc;
        std::string apt_row, fov_row;
    };
    const fov_case cases[] = {
        {"1.0 mm at 418 mm", "1.0 mm", 418.0, row(apt_label, {"1.0 mm", "3", "Filter 3"}),
         row(fov_label, {"2.3923", "418.0000", "0"})},
        {"6 mm", "6 mm", 418.0, row(apt_label, {"6 mm", "3", "Filter 3"}),
         row(fov_label, {"14.3541", "418.0000", "0"})},
        {"no focal length", "1.0 mm", 0.0, row(apt_label, {"1.0 mm", "3", "Filter 3"}),
         row(fov_label, {"0.0000", "0.0000", "0"})},
        // The aperture keeps its start value -1: -1 / 418 * 1000.
        {"no number in APT", "Open", 418.0, row(apt_label, {"Open", "3", "Filter 3"}),
         row(fov_label, {"-2.3923", "418.0000", "0"})},
        {"no APT item", nullptr, 127.0, row(apt_label, {"", "3", "Filter 3"}),
         row(fov_label, {"-7.8740", "127.0000", "0"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        opusw::file f = fixture::solar_measurement();
        if (c.apt)
            fixture::set_item(*fixture::find_block(f, 96), opusw::enum_char("APT", c.apt));
        else
            fixture::drop_item(*fixture::find_block(f, 96), "APT");
        fixture::set_item(*fixture::find_block(f, 32), opusw::real64("FOC", c.foc));
        write_fixture(d, "sun.0", f);
        listing want("sun.0");
        want.apt = c.apt_row;
        want.fov = c.fov_row;
        expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
    }
}

TEST(initialize_listing, aperture_starts_again_for_each_file) {
    temp_dir d;
    write_fixture(d, "first.0", fixture::solar_measurement());
    opusw::file f = fixture::solar_measurement();
    fixture::set_item(*fixture::find_block(f, 96), opusw::enum_char("APT", "Open"));
    write_fixture(d, "second.0", f);
    listing second("second.0");
    second.choice = "  SNGC Param Block Read OK.\n"; // the first file's choice, now asked for
    second.apt = row(apt_label, {"Open", "3", "Filter 3"});
    // Not the first file's 1.0 mm: the starting -1, so -1 / 418 * 1000.
    second.fov = row(fov_label, {"-2.3923", "418.0000", "0"});
    expect_run(run_quorix(args({"-C"}, {"first.0", "second.0"}), d.path),
               listing("first.0").all() + second.all(), "", 0);
}

// ---- Date and time -------------------------------------------------------------------

TEST(initialize_listing, clock_correction_and_utc_offset) {
    struct date_case {
        const char* what;
        const char* dat;
        const char* tim;
        std::vector<std::string> options;
        std::string date_row, utc, sun;
    };
    const date_case cases[] = {
        // 05:00 + 3600 s = 06:00 on 1 January; - 10 h = 20:00 on 31 December 2009.
        {"back over new year",
         "01/01/2010",
         "05:00:00.000 (GMT+0)",
         {"-t3600", "-u-10"},
         row(date_label, {"01/01/2010", "05:00:00"}),
         utc_line("12/31/2009\t20:00:00"),
         sun_row({"14.4788", "64.4128", "6363.3917"})},
        {"one second into the next day",
         "21/06/2010",
         "23:59:59.000 (GMT+0)",
         {"-t1"},
         row(date_label, {"21/06/2010", "23:59:59"}),
         utc_line("06/22/2010\t00:00:00"),
         sun_row({"99.4602", "63.6929", "6386.2859"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        fixture::measurement m;
        m.dat = c.dat;
        m.tim = c.tim;
        write_fixture(d, "sun.0", fixture::solar_measurement(m));
        std::vector<std::string> before = c.options;
        before.push_back("-C");
        listing want("sun.0");
        want.spectrum_date = c.date_row;
        want.date_source = "  Phase Param Block Read OK.\n" + c.date_row;
        want.utc = c.utc;
        want.sun = c.sun;
        expect_run(run_quorix(args(before, {"sun.0"}), d.path), want.all(), "", 0);
    }
}

// A shift of whole days moves the date, and the time and the sun are those of a file
// dated at the shifted time.
TEST(initialize_listing, shifts_of_days_carry_into_the_date) {
    struct days_case {
        const char* what;
        std::vector<std::string> options;
        const char* dat; // the date and time the shift lands on
        const char* tim;
        std::string utc;
    };
    const days_case cases[] = {
        {"three days on", {"-t259200"}, "24/06/2010", "19:00:00", utc_line("06/24/2010\t19:00:00")},
        {"a day on with the UTC offset",
         {"-t86400", "-u24"},
         "23/06/2010",
         "19:00:00",
         utc_line("06/23/2010\t19:00:00")},
        {"two days back",
         {"-t-172800"},
         "19/06/2010",
         "19:00:00",
         utc_line("06/19/2010\t19:00:00")},
        {"the largest clock correction",
         {"-t2147483647"},
         "09/07/2078",
         "22:14:07",
         utc_line("07/09/2078\t22:14:07")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        write_fixture(d, "sun.0", fixture::solar_measurement());
        fixture::measurement m;
        m.dat = c.dat;
        m.tim = c.tim;
        write_fixture(d, "there.0", fixture::solar_measurement(m));
        const auto there = run_quorix(args({"-C"}, {"there.0"}), d.path);
        ASSERT_EQ(there.status, 0);
        const std::string sun_label = "     S Azi, S Zen, RoE      :  ";
        const std::string there_sun = there.err.substr(there.err.find(sun_label));

        std::vector<std::string> before = c.options;
        before.push_back("-C");
        const auto r = run_quorix(args(before, {"sun.0"}), d.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(c.utc), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(r.err.find(sun_label)), there_sun);
        // The database line carries the same date and time: month/day/year, two blanks, the time.
        const std::string stamp = c.utc.substr(c.utc.find(": ") + 2, 19);
        const std::string db_stamp = stamp.substr(0, 10) + "  " + stamp.substr(11, 8);
        std::vector<std::string> db_options = c.options;
        db_options.push_back("-D");
        const auto db = run_quorix(args(db_options, {"sun.0"}), d.path);
        EXPECT_EQ(db.status, 0);
        EXPECT_NE(db.out.find(" " + db_stamp + " "), std::string::npos) << db.out;
    }
}

// The text a record keeps of a DAT (10) or TIM (8): its first characters, blanks
// made zeros.
std::string record_text(const std::string& text, size_t keep) {
    std::string r = text.substr(0, std::min(keep, text.find('\0')));
    std::replace(r.begin(), r.end(), ' ', '0');
    return r;
}

// The sun row of the short listing of a file stamped `dat` `tim`, at the site of args().
std::string sun_at(const temp_dir& d, const std::string& dat, const std::string& tim) {
    fixture::measurement m;
    m.dat = dat;
    m.tim = tim;
    write_fixture(d, "instant.0", fixture::solar_measurement(m));
    const auto r = run_quorix(args({"-C"}, {"instant.0"}), d.path);
    const std::string sun_label = "     S Azi, S Zen, RoE      :  ";
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find(sun_label);
    return at == std::string::npos ? std::string() : r.err.substr(at);
}

// Writes sun.0 stamped `dat` `tim` in both its blocks into `d`, and gives its
// listing with the stamp rows as the records show them.
listing stamped(const temp_dir& d, const std::string& dat, const std::string& tim) {
    fixture::measurement m;
    m.dat = dat;
    m.tim = tim;
    write_fixture(d, "sun.0", fixture::solar_measurement(m));
    listing want("sun.0");
    want.spectrum_date = row(date_label, {record_text(dat, 10), record_text(tim, 8)});
    want.date_source = "  Phase Param Block Read OK.\n" + want.spectrum_date;
    return want;
}

// Day/month/year with one or two digits for the day and the month and four for the
// year; hours:minutes:seconds with one or two digits each, a fraction and a note
// after them (a fraction with '.' or ',', blanks and tabs). The seconds are taken
// whole, as the 8 characters the record keeps.
TEST(initialize_listing, date_and_time_forms_that_are_read) {
    struct form_case {
        const char* dat;
        const char* tim;
        const char* utc;      // as the listing prints it
        const char* same_dat; // the instant in the fixture's own form
        const char* same_tim;
    };
    const form_case cases[] = {
        {"1/6/2010", "7:5:3", "06/01/2010\t07:05:03", "01/06/2010", "07:05:03.000 (GMT+0)"},
        {"01/6/2010", "7:05:3.999 (GMT+0)", "06/01/2010\t07:05:03", "01/06/2010", "07:05:03"},
        {"29/02/2024", "23:59:59.5", "02/29/2024\t23:59:59", "29/02/2024", "23:59:59"},
        {"31/12/1999   ", "00:00:00", "12/31/1999\t00:00:00", "31/12/1999", "00:00:00"},
        {"29/02/2000", "12:00:00,000", "02/29/2000\t12:00:00", "29/02/2000", "12:00:00"},
        {"30/04/2010", "19:00:00.5 \t ", "04/30/2010\t19:00:00", "30/04/2010", "19:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dat) + " " + c.tim);
        temp_dir d;
        const std::string sun = sun_at(d, c.same_dat, c.same_tim);
        listing want = stamped(d, c.dat, c.tim);
        want.utc = utc_line(c.utc);
        want.sun = sun;
        expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want.all(), "", 0);
    }
}

// Without -u the UTC offset is minus the zone of TIM's note; a -u always wins.
TEST(initialize_listing, time_zone_of_tim) {
    struct zone_case {
        const char* what;
        const char* tim;
        std::vector<std::string> options;
        const char* zone;     // the zone line's text, or "" for no line
        const char* same_dat; // the UTC instant
        const char* same_tim;
        const char* utc;
    };
    const zone_case cases[] = {
        {"four hours west",
         "19:00:00.000 (GMT-4)",
         {},
         "GMT-4",
         "21/06/2010",
         "23:00:00",
         "06/21/2010\t23:00:00"},
        {"two hours east",
         "19:00:00.000 (GMT+2)",
         {},
         "GMT+2",
         "21/06/2010",
         "17:00:00",
         "06/21/2010\t17:00:00"},
        {"half hours, back a day",
         "03:00:00.5 (UTC+5:30)",
         {},
         "UTC+5:30",
         "20/06/2010",
         "21:30:00",
         "06/20/2010\t21:30:00"},
        {"two digits, on a day",
         "19:00:00 (GMT-10)",
         {},
         "GMT-10",
         "22/06/2010",
         "05:00:00",
         "06/22/2010\t05:00:00"},
        {"no blank before the note",
         "19:00:00(GMT-1:15) ",
         {},
         "GMT-1:15",
         "21/06/2010",
         "20:15:00",
         "06/21/2010\t20:15:00"},
        {"zone 0",
         "19:00:00.000 (GMT+0)",
         {},
         "",
         "21/06/2010",
         "19:00:00",
         "06/21/2010\t19:00:00"},
        {"zone -0:00",
         "19:00:00.000 (UTC-0:00)",
         {},
         "",
         "21/06/2010",
         "19:00:00",
         "06/21/2010\t19:00:00"},
        {"no note", "19:00:00", {}, "", "21/06/2010", "19:00:00", "06/21/2010\t19:00:00"},
        {"a comma before the fraction",
         "19:00:00,000 (GMT-4)",
         {},
         "GMT-4",
         "21/06/2010",
         "23:00:00",
         "06/21/2010\t23:00:00"},
        {"a tab before the note, blanks and a tab after it",
         "19:00:00.000\t(GMT-4) \t",
         {},
         "GMT-4",
         "21/06/2010",
         "23:00:00",
         "06/21/2010\t23:00:00"},
        {"a blank after GMT",
         "19:00:00.000 (GMT -4)",
         {},
         "GMT -4",
         "21/06/2010",
         "23:00:00",
         "06/21/2010\t23:00:00"},
        {"blanks after UTC and after the sign",
         "19:00:00 (UTC + 5:30)",
         {},
         "UTC + 5:30",
         "21/06/2010",
         "13:30:00",
         "06/21/2010\t13:30:00"},
        {"decimal hours",
         "19:00:00.000 (GMT+5.5)",
         {},
         "GMT+5.5",
         "21/06/2010",
         "13:30:00",
         "06/21/2010\t13:30:00"},
        {"decimal quarter hours",
         "19:00:00 (GMT+5.75)",
         {},
         "GMT+5.75",
         "21/06/2010",
         "13:15:00",
         "06/21/2010\t13:15:00"},
        {"14 hours east, the widest",
         "19:00:00 (GMT+14)",
         {},
         "GMT+14",
         "21/06/2010",
         "05:00:00",
         "06/21/2010\t05:00:00"},
        {"14 hours west",
         "19:00:00 (UTC-14:00)",
         {},
         "UTC-14:00",
         "22/06/2010",
         "09:00:00",
         "06/22/2010\t09:00:00"},
        {"-u0: the times are UTC",
         "19:00:00.000 (GMT-4)",
         {"-u0"},
         "",
         "21/06/2010",
         "19:00:00",
         "06/21/2010\t19:00:00"},
        {"-u wins",
         "19:00:00.000 (GMT-4)",
         {"-u-5.5"},
         "",
         "21/06/2010",
         "13:30:00",
         "06/21/2010\t13:30:00"},
        {"-u quarters and -t",
         "19:00:00.000 (GMT+0)",
         {"-u5.75", "-t-60"},
         "",
         "22/06/2010",
         "00:44:00",
         "06/22/2010\t00:44:00"},
        {"-t and the zone",
         "19:00:00.000 (GMT-4)",
         {"-t3600"},
         "GMT-4",
         "22/06/2010",
         "00:00:00",
         "06/22/2010\t00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        const std::string sun = sun_at(d, c.same_dat, c.same_tim);
        listing want = stamped(d, "21/06/2010", c.tim);
        want.utc = utc_line(c.utc);
        if (*c.zone != '\0')
            want.utc = "     Time zone of TIM       :  " + std::string(c.zone) + "\n" + want.utc;
        want.sun = sun;
        std::vector<std::string> before = c.options;
        before.push_back("-C");
        expect_run(run_quorix(args(before, {"sun.0"}), d.path), want.all(), "", 0);
    }
}

// The zone is that of the TIM the time is taken from: the phase block's, else the
// spectrum's.
TEST(initialize_listing, time_zone_of_the_block_used) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    fixture::set_item(*fixture::find_block(f, 1047), opusw::string("TIM", "19:00:00.000 (GMT-4)"));
    write_fixture(d, "phase.0", f);
    EXPECT_EQ(run_quorix(args({"-C"}, {"phase.0"}), d.path).err, listing("phase.0").all());

    fixture::measurement m;
    m.phase = false;
    m.tim = "21:00:00.000 (GMT+2)";
    write_fixture(d, "spectrum.0", fixture::solar_measurement(m));
    listing want("spectrum.0");
    want.spectrum_date = row(date_label, {"21/06/2010", "21:00:00"});
    want.date_source = "  PHAS Param Block Read NOT OK!!\n"
                       "  Using DATE & TIME from Param Block : SNGC\n" +
                       want.spectrum_date;
    want.utc = "     Time zone of TIM       :  GMT+2\n" + want.utc; // 19:00 UTC, the fixture's sun
    expect_run(run_quorix(args({"-C"}, {"spectrum.0"}), d.path), want.all(), "", 0);
}

// -D, -R, -F and -M take the same UTC as -C: a file stamped 15:00 (GMT-4) gives
// what the file stamped 19:00 UTC gives, but for -D's total offset and the listing's
// zone line.
TEST(initialize_run, every_loading_mode_applies_the_zone) {
    temp_dir zoned, utc;
    fixture::measurement m;
    m.tim = "15:00:00.000 (GMT-4)";
    write_fixture(zoned, "sun.0", fixture::solar_measurement(m));
    write_fixture(utc, "sun.0", fixture::solar_measurement());
    const std::string zone_line = "     Time zone of TIM       :  GMT-4\n";
    const std::string utc_head = "  Corrected UTC Date Time from Phase block: ";
    const std::string inp = "$ sun.0 3 $ 1 $ 3990.0,3995.0 $ ./ $ w1.dat\n";
    qtest::write_text(zoned.file("cutmws.inp"), inp);
    qtest::write_text(utc.file("cutmws.inp"), inp);
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-D"}, {"-RSNGC"}, {"-FSNGC"}, {"-M"}, {"-t-30", "-D"}}) {
        std::string what;
        for (const auto& a : mode)
            what += a + " ";
        SCOPED_TRACE(what);
        const auto z = run_quorix(args(mode, {"sun.0"}), zoned.path);
        const auto u = run_quorix(args(mode, {"sun.0"}), utc.path);
        EXPECT_EQ(z.status, 0);
        EXPECT_EQ(u.status, 0);
        // The listings differ in the stamp rows and the zone line only.
        std::string z_err = z.err;
        const size_t at = z_err.find(zone_line + utc_head);
        ASSERT_NE(at, std::string::npos) << z.err;
        z_err.erase(at, zone_line.size());
        for (size_t p; (p = z_err.find("15:00:00")) != std::string::npos;)
            z_err.replace(p, 8, "19:00:00");
        EXPECT_EQ(z_err, u.err);
        if (mode.back() == "-D") {
            // The total offset: 4 h and the clock correction, in 6 places.
            char field[32];
            std::snprintf(field, sizeof field, "sun.0 %6d", mode.size() == 2 ? 14370 : 14400);
            EXPECT_EQ(z.out, field + u.out.substr(12));
        } else {
            EXPECT_EQ(z.out, u.out);
        }
        const auto names = qtest::list_dir(zoned.path);
        EXPECT_EQ(names, qtest::list_dir(utc.path));
        for (const auto& n : names) {
            if (n == "sun.0") continue;
            EXPECT_EQ(qtest::read_file(zoned.file(n)), qtest::read_file(utc.file(n))) << n;
        }
    }
}

// ---- Failures ----------------------------------------------------------------------------

// A DAT that names no real day, or a TIM that does not begin with a time of day
// or holds more after it than a fraction, blanks and a zone note, fails the load
// with 11: the message shows the whole texts as the file holds them.
TEST(initialize_failure, dates_and_times_that_are_no_date) {
    const std::string good_tim = "19:00:00.000 (GMT+0)";
    struct no_date_case {
        const char* what;
        std::string dat, tim;
    };
    const no_date_case cases[] = {
        {"blank date", "          ", good_tim},
        {"empty date", "", good_tim},
        {"two-digit year", "21/06/10", good_tim},
        {"year first", "2010/06/21", good_tim},
        {"no leap year", "29/02/2023", good_tim},
        {"no 29 February in 1900", "29/02/1900", good_tim},
        {"31 April", "31/04/2010", good_tim},
        {"month 13", "21/13/2010", good_tim},
        {"month 0", "21/0/2010", good_tim},
        {"day 0", "00/06/2010", good_tim},
        {"three-digit day", "021/6/2010", good_tim},
        {"five-digit year", "1/6/20100", good_tim},
        {"dashes", "21-06-2010", good_tim},
        {"a blank before", " 1/06/2010", good_tim},
        {"something behind", "21/06/2010 x", good_tim},
        {"signed day", "+1/06/2010", good_tim},
        {"unreadable time", "21/06/2010", "xx:00:00"},
        {"empty time", "21/06/2010", ""},
        {"hour 24", "21/06/2010", "24:00:00"},
        {"minute 60", "21/06/2010", "12:60:00"},
        {"second 60", "21/06/2010", "12:00:60"},
        {"no seconds", "21/06/2010", "12:00 (GMT+0)"},
        {"three-digit hour", "21/06/2010", "012:00:00"},
        {"a blank before the time", "21/06/2010", " 9:00:00"},
        {"note first", "21/06/2010", "(GMT+0) 12:00:00"},
        // After the time only a zone note and blanks may follow.
        {"a word behind", "21/06/2010", "12:00:00 note"},
        {"letters right behind", "21/06/2010", "19:00:00junk"},
        {"PM", "21/06/2010", "07:00:00 PM"},
        {"words behind the zone", "21/06/2010", "19:00:00.000 (GMT-4) DST"},
        {"text right behind the zone", "21/06/2010", "19:00:00.000 (GMT-4)x"},
        {"a named zone", "21/06/2010", "19:00:00.000 (EST)"},
        {"three digits of hours", "21/06/2010", "19:00:00.000 (GMT+100)"},
        {"one digit of minutes", "21/06/2010", "19:00:00.000 (GMT+5:3)"},
        {"minutes 75", "21/06/2010", "19:00:00.000 (GMT+5:75)"},
        {"99:99", "21/06/2010", "19:00:00.000 (GMT+99:99)"},
        {"beyond 14 hours", "21/06/2010", "19:00:00.000 (GMT+14:30)"},
        {"15 hours", "21/06/2010", "19:00:00.000 (GMT-15)"},
        {"no sign", "21/06/2010", "19:00:00.000 (GMT4)"},
        {"lower case", "21/06/2010", "19:00:00.000 (gmt-4)"},
        {"a point without digits", "21/06/2010", "19:00:00.000 (GMT+5.)"},
        {"a blank before the bracket", "21/06/2010", "19:00:00.000 (GMT+4 )"},
        {"no closing bracket", "21/06/2010", "19:00:00.000 (GMT+4"},
        {"no zone in the brackets", "21/06/2010", "19:00:00.000 (UTC)"},
        {"a second fraction", "21/06/2010", "19:00:00.000.5"},
        {"both", "15/xx/2011", "20:xx:17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        listing want = stamped(d, c.dat, c.tim);
        const std::string message =
            "*No valid date and time in sun.0: DAT '" + c.dat + "' TIM '" + c.tim + "'\n";
        auto head = [&](const std::string& choice) {
            return want.before_choice() + choice + want.spectrum_date + want.spectrum +
                   want.date_source;
        };
        expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), head(want.choice) + message,
                   init_error(11), 11);
        // Every mode that loads the file refuses it alike, and writes nothing.
        expect_run(run_quorix(args({"-D"}, {"sun.0"}), d.path), head(want.choice) + message,
                   init_error(11), 11);
        for (const char* mode : {"-RSNGC", "-FSNGC"})
            expect_run(run_quorix(args({mode}, {"sun.0"}), d.path),
                       head("  SNGC Param Block Read OK.\n") + message, init_error(11), 11);
        EXPECT_EQ(qtest::list_dir(d.path), std::vector<std::string>{"sun.0"});
    }
}

// The texts come from the block the stamp is taken from: the phase block's, else
// the spectrum's; a block without DAT or TIM shows them empty.
TEST(initialize_failure, date_and_time_of_the_block_used) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    fixture::set_item(*fixture::find_block(f, 1047), opusw::string("DAT", "31/02/2010"));
    write_fixture(d, "spectrum_bad.0", f); // the phase block's date is used: loads
    EXPECT_EQ(run_quorix(args({"-C"}, {"spectrum_bad.0"}), d.path).status, 0);

    fixture::measurement m;
    m.phase = false;
    f = fixture::solar_measurement(m);
    fixture::drop_item(*fixture::find_block(f, 1047), "DAT");
    write_fixture(d, "no_dat.0", f);
    const auto r = run_quorix(args({"-C"}, {"no_dat.0"}), d.path);
    EXPECT_EQ(r.status, 11);
    EXPECT_EQ(r.out, init_error(11));
    EXPECT_TRUE(r.err.ends_with("  Using DATE & TIME from Param Block : SNGC\n" +
                                row(date_label, {"", ""}) +
                                "*No valid date and time in no_dat.0: DAT '' TIM "
                                "'19:00:00.000 (GMT+0)'\n"))
        << r.err;

    f = fixture::solar_measurement();
    fixture::set_item(*fixture::find_block(f, 3095), opusw::int32("TIM", 190000));
    write_fixture(d, "tim_number.0", f);
    const auto n = run_quorix(args({"-C"}, {"tim_number.0"}), d.path);
    EXPECT_EQ(n.status, 11);
    EXPECT_TRUE(n.err.ends_with("*No valid date and time in tim_number.0: DAT '21/06/2010' "
                                "TIM ''\n"))
        << n.err;
}

// Each parameter block is read once per load: an item of an unknown type in the
// block the date comes from (or in one read both for the listing and as the
// spectrum) gives its two note lines once, in every loading mode.
TEST(initialize_listing, each_note_once) {
    struct note_case {
        const char* what;
        int32_t block;
        std::vector<std::string> options;
    };
    const note_case cases[] = {
        {"phase block, the date's", 3095, {"-C"}},
        {"phase block in -D", 3095, {"-D"}},
        {"phase block in -R", 3095, {"-RSNGC"}},
        {"phase block in -F", 3095, {"-FSNGC"}},
        {"phase block as the spectrum", 3095, {"-RPHAS", "-C"}},
        {"spectrum block without phase block", 1047, {"-C"}},
        {"interferogram block as the spectrum", 2071, {"-RIFGM", "-C"}},
    };
    const std::string note = "Unexpected item type 999 ignored\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        fixture::measurement m;
        m.phase = c.block != 1047;
        opusw::file f = fixture::solar_measurement(m);
        if (c.block == 2071) {
            opusw::block ifg = *fixture::find_block(f, 1047);
            ifg.type = 2071;
            f.blocks.push_back(ifg);
            f.blocks.push_back(opusw::data(2055, fixture::ramp(16)));
        }
        opusw::block* b = fixture::find_block(f, c.block);
        // No value: an item of an unknown type is read as its header alone.
        b->items.insert(b->items.begin(), opusw::raw("ODD", 999, 0));
        write_fixture(d, "sun.0", f);
        const auto r = run_quorix(args(c.options, {"sun.0"}), d.path);
        EXPECT_EQ(r.status, 0) << r.err;
        size_t notes = 0;
        for (size_t at = r.err.find(note); at != std::string::npos; at = r.err.find(note, at + 1))
            ++notes;
        EXPECT_EQ(notes, 1u) << r.err;
    }
}

TEST(initialize_failure, missing_parameter_groups) {
    struct group_case {
        int32_t dropped;
        int rc;
        const char* reason;
    };
    const group_case cases[] = {{48, 3, "*Could not find blocktype 30\n"},
                                {64, 4, "*Could not find blocktype 40\n"},
                                {96, 5, "*Could not find blocktype 60\n"},
                                {32, 6, "*Could not find blocktype 20\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        temp_dir d;
        opusw::file f = fixture::solar_measurement();
        fixture::drop_block(f, c.dropped);
        write_fixture(d, "sun.0", f);
        const listing l("sun.0");
        // The groups read before the failing one stay printed; the reader's reason
        // ends the listing.
        const std::string printed[] = {l.file, l.file + l.acquisition,
                                       l.file + l.acquisition + l.ft,
                                       l.file + l.acquisition + l.ft + l.optic()};
        expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), printed[c.rc - 3] + c.reason,
                   init_error(c.rc), c.rc);
    }
}

TEST(initialize_failure, files_that_are_no_opus_files) {
    temp_dir d;
    qtest::write_text(d.file("notes.txt"), "This is a plain text file, not a spectrum.\n");
    qtest::write_text(d.file("empty"), "");
    const std::string no_48 = "*Could not find blocktype 30\n";
    expect_run(run_quorix(args({"-C"}, {"notes.txt"}), d.path), " File: <notes.txt>\n" + no_48,
               init_error(3), 3);
    expect_run(run_quorix(args({"-C"}, {"empty"}), d.path), " File: <empty>\n" + no_48,
               init_error(3), 3);
    expect_run(run_quorix(args({"-C"}, {"absent.0"}), d.path),
               " File: <absent.0>\nCannot open absent.0 opus file \n"
               "fopen call: No such file or directory\n",
               init_error(1), 1);
}

TEST(initialize_failure, no_spectrum_of_the_three_kinds) {
    temp_dir d;
    opusw::file f = fixture::solar_measurement();
    fixture::drop_block(f, 1031);
    fixture::drop_block(f, 1047);
    write_fixture(d, "sun.0", f);
    const std::string want = listing("sun.0").before_choice() +
                             "*Could not read Single Channel Param Block...\n"
                             "*Could not read Single Chan or Emission Param Block...\n"
                             "*Error No Emission or Single Channel or Transmittance Spectra block "
                             "in file\n"
                             "\t*Could not find blocktype 141F\n"
                             "\tIn sun.0\n";
    expect_run(run_quorix(args({"-C"}, {"sun.0"}), d.path), want, init_error(8), 8);
}

TEST(initialize_failure, named_kinds_missing_or_unknown) {
    struct named_case {
        const char* option;
        const char* message;
        int rc;
    };
    const named_case cases[] = {
        {"-RTRAN", "  *TRAN Param Block Read NOT OK!!\n*Could not find blocktype 141F\n", 9},
        {"-RIFGM", "  *IFGM Param Block Read NOT OK!!\n*Could not find blocktype 817\n", 9},
        // A name that is no kind is followed by the names that are.
        {"-RABCD", "** ABCD Block type invalid.\n   kinds: TRAN SNG2 IFG2 EMIS IFGM PHAS SNGC\n",
         10},
        // names are compared case-sensitively
        {"-Rsngc", "** sngc Block type invalid.\n   kinds: TRAN SNG2 IFG2 EMIS IFGM PHAS SNGC\n",
         10},
        {"-Rifgm", "** ifgm Block type invalid.\n   kinds: TRAN SNG2 IFG2 EMIS IFGM PHAS SNGC\n",
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        temp_dir d;
        write_fixture(d, "sun.0", fixture::solar_measurement());
        expect_run(run_quorix(args({c.option, "-C"}, {"sun.0"}), d.path),
                   listing("sun.0").before_choice() + c.message, init_error(c.rc), c.rc);
    }
}

// The listing of `name`, a file without single channel, emission and
// transmittance, up to its reason and the line `hint` behind it.
std::string no_spectrum_listing(const std::string& name, const std::string& hint) {
    return listing(name).before_choice() +
           "*Could not read Single Channel Param Block...\n"
           "*Could not read Single Chan or Emission Param Block...\n"
           "*Error No Emission or Single Channel or Transmittance Spectra block in file\n"
           "\t*Could not find blocktype 141F\n"
           "\tIn " +
           name + "\n*" + name + hint;
}

// A file that holds interferograms but no spectrum (here the second channel's,
// block 34839; the first channel's 2071 as well in the real samples): after the
// reason, a line says which option loads it. -J chooses it by itself, for each
// file on its own; -C keeps the first file's choice.
TEST(initialize_failure, interferograms_only_are_named_with_the_option_that_loads_them) {
    temp_dir d;
    write_fixture(d, "ifg.0", kind_only(34823, 34839, false));
    write_fixture(d, "sun.0", fixture::solar_measurement());
    const std::string failed = no_spectrum_listing(
        "ifg.0",
        " holds interferograms but no spectrum: --kind=IFGM (or --kind=IFG2) with the mode "
        "loads it\n");
    expect_run(run_quorix(args({"-C"}, {"ifg.0"}), d.path), failed, init_error(8), 8);
    // Named, it loads; a file without interferograms gets no such line.
    EXPECT_EQ(run_quorix(args({"-RIFG2", "-C"}, {"ifg.0"}), d.path).status, 0);
    EXPECT_EQ(run_quorix(args({"--kind=IFG2", "-C"}, {"ifg.0"}), d.path).status, 0);
    write_fixture(d, "none.0", kind_only(1, 2, false));
    const auto none = run_quorix(args({"-C"}, {"none.0"}), d.path);
    EXPECT_EQ(none.status, 8);
    EXPECT_TRUE(none.err.ends_with("\tIn none.0\n"));

    // -J: each file's own choice, whatever came before.
    const auto j = run_quorix(args({"-J"}, {"ifg.0", "sun.0", "ifg.0"}), d.path);
    EXPECT_EQ(j.status, 0);
    EXPECT_EQ(j.err, "");
    std::vector<std::string> spectra;
    for (size_t at = 0; (at = j.out.find("\"spectrum\":\"", at)) != std::string::npos; at += 12)
        spectra.push_back(j.out.substr(at + 12, 4));
    EXPECT_EQ(spectra, (std::vector<std::string>{"IFG2", "SNGC", "IFG2"}));
    // -C: the first file's choice holds for the next.
    const auto c = run_quorix(args({"-C"}, {"sun.0", "ifg.0"}), d.path);
    EXPECT_EQ(c.status, 9);
}

// A file whose only spectrum is the second channel's single channel (block
// 33815): -C names the option that loads it, -J takes it after SNGC by itself.
TEST(initialize_failure, a_second_channel_spectrum_is_named_and_chosen_by_json) {
    temp_dir d;
    write_fixture(d, "sng2.0", kind_only(33799, 33815, true));
    write_fixture(d, "ifg.0", kind_only(34823, 34839, false));
    const std::string failed = no_spectrum_listing(
        "sng2.0", " holds a spectrum of the second channel only: --kind=SNG2 loads it\n");
    expect_run(run_quorix(args({"-C"}, {"sng2.0"}), d.path), failed, init_error(8), 8);
    EXPECT_EQ(run_quorix(args({"--kind=SNG2", "-C"}, {"sng2.0"}), d.path).status, 0);
    EXPECT_EQ(run_quorix(args({"--kind=SNG2", "-R"}, {"sng2.0"}), d.path).status, 0);
    EXPECT_TRUE(qtest::file_exists(d.file("SNG2.bnr")));
    const auto j = run_quorix(args({"-J"}, {"sng2.0", "ifg.0"}), d.path);
    EXPECT_EQ(j.status, 0);
    EXPECT_NE(j.out.find("\"spectrum\":\"SNG2\""), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"spectrum\":\"IFG2\""), std::string::npos) << j.out;
    // --kind holds for -J's every file: the interferogram file has no SNG2.
    const auto k = run_quorix(args({"--kind=SNG2", "-J"}, {"sng2.0", "ifg.0"}), d.path);
    EXPECT_NE(k.status, 0);
    EXPECT_NE(k.out.find("\"spectrum\":\"SNG2\""), std::string::npos) << k.out;
}

// ---- Runs over several files ---------------------------------------------------------

TEST(initialize_run, automatic_choice_applies_to_later_files) {
    temp_dir d;
    write_fixture(d, "emission.0", kind_only(11279, 11295, true));
    write_fixture(d, "single.0", fixture::solar_measurement());
    listing first("emission.0");
    first.choice = "*Could not read Single Channel Param Block...\n"
                   "  Emission Param Block Read OK.\n";
    const std::string want = first.all() + listing("single.0").before_choice() +
                             "  *EMIS Param Block Read NOT OK!!\n" +
                             "*Could not find blocktype 2C1F\n";
    expect_run(run_quorix(args({"-C"}, {"emission.0", "single.0"}), d.path), want, init_error(9),
               9);
}

TEST(initialize_run, failed_choice_leaves_the_choice_open) {
    temp_dir d;
    opusw::file none = fixture::solar_measurement();
    fixture::drop_block(none, 1047);
    write_fixture(d, "none.0", none);
    write_fixture(d, "emission.0", kind_only(11279, 11295, true));
    listing second("emission.0");
    second.choice = "*Could not read Single Channel Param Block...\n"
                    "  Emission Param Block Read OK.\n";
    const std::string want = listing("none.0").before_choice() +
                             "*Could not read Single Channel Param Block...\n"
                             "*Could not read Single Chan or Emission Param Block...\n"
                             "*Error No Emission or Single Channel or Transmittance Spectra block "
                             "in file\n"
                             "\t*Could not find blocktype 141F\n"
                             "\tIn none.0\n" +
                             second.all();
    // The failed file's code stays the exit status.
    expect_run(run_quorix(args({"-C"}, {"none.0", "emission.0"}), d.path), want, init_error(8), 8);
}

// Lowers the soft limit of open descriptors for the runs started while it lives,
// leaving `room` free descriptor numbers below it, so that a stream left open by
// each failing file soon makes an open fail.
struct descriptor_limit {
    rlimit saved{};
    explicit descriptor_limit(rlim_t room) {
        getrlimit(RLIMIT_NOFILE, &saved);
        std::vector<rlim_t> used;
        for (const auto& name : qtest::list_dir("/proc/self/fd"))
            used.push_back(std::stoul(name));
        rlim_t limit = 0;
        for (rlim_t free_below = 0; free_below < room; ++limit)
            if (std::find(used.begin(), used.end(), limit) == used.end()) ++free_below;
        rlimit lowered = saved;
        lowered.rlim_cur = std::min(saved.rlim_cur, limit);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~descriptor_limit() {
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    descriptor_limit(const descriptor_limit&) = delete;
    descriptor_limit& operator=(const descriptor_limit&) = delete;
};

TEST(initialize_run, failing_files_leave_no_stream_open) {
    temp_dir d;
    qtest::write_text(d.file("text.0"), "no OPUS file at all, just some words\n");
    std::vector<std::pair<std::string, int>> kinds = {{"text.0", 3}};
    for (int32_t dropped : {64, 96, 32}) {
        opusw::file f = fixture::solar_measurement();
        fixture::drop_block(f, dropped);
        const std::string name = "no" + std::to_string(dropped) + ".0";
        write_fixture(d, name, f);
        kinds.push_back({name, dropped == 64 ? 4 : dropped == 96 ? 5 : 6});
    }
    opusw::file none = fixture::solar_measurement();
    fixture::drop_block(none, 1047);
    write_fixture(d, "none.0", none);
    kinds.push_back({"none.0", 8});
    write_fixture(d, "good.0", fixture::solar_measurement());

    // Every failure of a run that asks for no kind; the one success comes last,
    // since it would fix the kind for the files after it.
    std::vector<std::string> files;
    std::string out;
    for (int round = 0; round < 8; ++round)
        for (const auto& [name, rc] : kinds) {
            files.push_back(name);
            out += init_error(rc);
        }
    files.push_back("good.0");
    const descriptor_limit limit(8);
    const auto automatic = run_quorix(args({"-C"}, files), d.path);
    EXPECT_EQ(automatic.out, out);
    EXPECT_EQ(automatic.status, 8); // none.0 is the last to fail
    EXPECT_EQ(automatic.err.find("Cannot open"), std::string::npos);

    // Failures 9 and 10 after a kind was named.
    std::vector<std::string> singles(40, "good.0");
    std::string nines, tens;
    for (int i = 0; i < 40; ++i) {
        nines += init_error(9);
        tens += init_error(10);
    }
    const auto missing = run_quorix(args({"-RTRAN", "-C"}, singles), d.path);
    EXPECT_EQ(missing.out, nines);
    EXPECT_EQ(missing.status, 9);
    EXPECT_EQ(missing.err.find("Cannot open"), std::string::npos);
    const auto unknown = run_quorix(args({"-RABCD", "-C"}, singles), d.path);
    EXPECT_EQ(unknown.out, tens);
    EXPECT_EQ(unknown.status, 10);
    EXPECT_EQ(unknown.err.find("Cannot open"), std::string::npos);

    // Successes: main closes each stream after the listing.
    const auto loaded = run_quorix(args({"-C"}, singles), d.path);
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.err.find("Cannot open"), std::string::npos);
}

// ---- Real files ------------------------------------------------------------------------

struct sample_case {
    const char* path;
    int rc;
    std::vector<std::string> lines; // lines the listing must hold (stated in SOURCES.md; UTC
                                    // from the zone of TIM)
};

const std::string res_label = "     RES, LFW, HFW          :  ";

std::vector<sample_case> sample_cases() {
    return {
        {"brukeropus/file.0",
         0,
         {res_label + col("4.000000") + " ", "  Single Channel Param Block Read OK.\n",
          "  Phase Param Block Read OK.\n",
          "     Time zone of TIM       :  GMT-4\n" + utc_line("05/03/2019\t17:34:44"),
          fov_label + col("10.0000") + " " + col("100.0000") + " "}},
        {"tum-esm-utils/so20170608.ifg.000",
         0,
         {res_label + col("0.500000") + " ", "  Interferogram Param Block Read OK.\n",
          "  Single Channel Param Block Read OK.\n",
          row("     FXV, LXV, NPT          :  ", {"99.9800", "15796.8956", "260465"}),
          "  Using DATE & TIME from Param Block : SNGC\n",
          row(date_label, {"08/06/2017", "05:45:49"}), utc_line("06/08/2017\t05:45:49"),
          fov_label + col("-7.8740") + " " + col("127.0000") + " "}},
        {"opusreader2/issue81_A1.1.0",
         0,
         {res_label + col("4.000000") + " ",
          "     Time zone of TIM       :  GMT+1\n" + utc_line("03/16/2023\t11:28:27")}},
        {"opusreader2/issue82_Opus_test.0",
         0,
         {res_label + col("16.000000") + " ",
          "     Time zone of TIM       :  GMT+2\n" + utc_line("04/24/2014\t06:44:51")}},
        {"opusreader2/issue94_RT_01_1_23-02-21_13-23-54.0",
         0,
         {res_label + col("2.000000") + " ",
          "     Time zone of TIM       :  GMT+1\n" + utc_line("02/21/2023\t12:23:57"),
          fov_label + col("-30.3030") + " " + col("33.0000") + " "}},
        {"opusreader2/629266_1TP_A-1_C1.0",
         0,
         {res_label + col("4.000000") + " ",
          "     Time zone of TIM       :  GMT+2\n" + utc_line("06/12/2019\t11:17:16")}},
        {"tum-esm-utils/ma20240514s0e00a.0975", 8, {"\t*Could not find blocktype 141F\n"}},
        {"tum-esm-utils/md20220409s0e00a.0198", 8, {"\t*Could not find blocktype 141F\n"}},
        {"tccon-ggg/oc20110208lfddaa.001", 8, {"\t*Could not find blocktype 141F\n"}},
        {"tum-esm-utils/md20220409s0e00a.0200", 3, {"\n*Could not find blocktype 30\n"}},
        {"tccon-ggg/b211145.0", 3, {"\n*Could not find blocktype 30\n"}},
        {"tccon-ggg/b211127.0", 4, {"\n*Could not find blocktype 40\n"}},
        {"tccon-ggg/b211135.0", 4, {"\n*Could not find blocktype 40\n"}},
        {"tccon-ggg/b385734.0", 4, {"\n*Could not find blocktype 40\n"}},
    };
}

TEST(initialize_samples, every_single_channel_file_loads) {
    const std::string dir = qtest::samples_dir();
    if (dir.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    temp_dir d;
    for (const auto& c : sample_cases()) {
        SCOPED_TRACE(c.path);
        const std::string path = dir + "/" + c.path;
        if (!qtest::file_exists(path)) {
            ADD_FAILURE() << "sample missing";
            continue;
        }
        const auto r = run_quorix({"-C", path}, d.path);
        EXPECT_EQ(r.status, c.rc);
        EXPECT_EQ(r.out, c.rc == 0 ? "" : init_error(c.rc));
        EXPECT_EQ(r.err.rfind(qtest::no_site_line + " File: <" + path + ">\n", 0), 0u);
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos);
        for (const auto& line : c.lines)
            EXPECT_NE(r.err.find(line), std::string::npos) << line;
        // Of the files without a spectrum, the EM27/SUN ones hold interferograms
        // (block 2071); the TCCON one holds a second channel's spectrum only.
        const std::string hint = "\n*" + path +
                                 " holds interferograms but no spectrum: --kind=IFGM (or "
                                 "--kind=IFG2) with the mode loads it\n";
        const std::string sng2_hint =
            "\n*" + path + " holds a spectrum of the second channel only: --kind=SNG2 loads it\n";
        const bool has_ifg = c.rc == 8 && std::string(c.path).starts_with("tum-esm-utils/");
        EXPECT_EQ(r.err.ends_with(hint), has_ifg);
        EXPECT_EQ(r.err.ends_with(sng2_hint), c.rc == 8 && !has_ifg);
        if (c.rc == 0) {
            EXPECT_TRUE(r.err.ends_with("\n\n")); // the listing ran to its last line
        }
    }
}

// The sample stamped in local time "(GMT-4)": UTC is 4 h after its TIM, and -u0
// takes the TIM as UTC, in the listing and in the database line alike.
TEST(initialize_samples, zone_of_tim_or_the_command_line) {
    const std::string dir = qtest::samples_dir();
    if (dir.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    const std::string path = dir + "/brukeropus/file.0";
    temp_dir d;
    const auto zoned = run_quorix({"-C", path}, d.path);
    EXPECT_EQ(zoned.status, 0);
    EXPECT_NE(
        zoned.err.find("     Time zone of TIM       :  GMT-4\n" + utc_line("05/03/2019\t17:34:44")),
        std::string::npos);
    const auto as_utc = run_quorix({"-u0", "-C", path}, d.path);
    EXPECT_EQ(as_utc.status, 0);
    EXPECT_NE(as_utc.err.find(row(date_label, {"03/05/2019", "13:34:44"}) +
                              utc_line("05/03/2019\t13:34:44")),
              std::string::npos);
    EXPECT_EQ(as_utc.err.find("Time zone"), std::string::npos);
    const auto db = run_quorix({"-D", path}, d.path);
    EXPECT_EQ(db.out.rfind(path + "  14400 SNGC 05/03/2019  17:34:44 ", 0), 0u) << db.out;
    const auto db_utc = run_quorix({"-u0", "-D", path}, d.path);
    EXPECT_EQ(db_utc.out.rfind(path + "      0 SNGC 05/03/2019  13:34:44 ", 0), 0u) << db_utc.out;
    EXPECT_TRUE(qtest::list_dir(d.path).empty());
}

// Whatever the folder holds: every file's -C loads, or its listing ends with a
// line that gives the reason (a line beginning with '*' after its indent, or the
// open failure), never with a bare error code.
TEST(initialize_samples, every_failure_names_its_reason) {
    const std::string dir = qtest::samples_dir();
    if (dir.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    temp_dir d;
    int tried = 0;
    for (const std::string& sub : qtest::list_dir(dir)) {
        const std::string folder = dir + "/" + sub;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const std::string& name : qtest::list_dir(folder)) {
            const std::string path = folder + "/" + name;
            SCOPED_TRACE(path);
            const auto r = run_quorix({"-C", path}, d.path);
            ++tried;
            if (r.status == 0) {
                EXPECT_TRUE(r.err.ends_with("\n\n"));
                continue;
            }
            EXPECT_EQ(r.out, init_error(r.status));
            bool reason = false;
            std::istringstream lines(r.err);
            for (std::string line; std::getline(lines, line);) {
                const size_t text = line.find_first_not_of(" \t");
                if (text == std::string::npos) continue;
                // The last line names the reason; for 8 it comes before the file's name.
                reason = line[text] == '*' || line.rfind("Cannot open", 0) == 0 ||
                         (reason && line.rfind("\tIn ", 0) == 0);
            }
            EXPECT_TRUE(reason) << r.err;
        }
    }
    EXPECT_GT(tried, 0);
}

} // namespace
