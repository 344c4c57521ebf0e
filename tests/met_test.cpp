// The station logger's record (--met): the reading of its files and the value
// at an instant, called in this process on files of a temporary directory; the
// tool's refusals, notes and -J members as golden bytes; and the pressure of 100
// measurements against a linear interpolation worked out here on the logger's
// 10-second grid.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"
#include "run_quorix.h"
#include "state/met.h"

namespace {

// Without a precision, to_chars writes the fewest digits that read back to the same double, so
// -30.0 gives "-30" and 7200.0 gives "7200". It adds no terminating NUL, which is why the string
// is cut at r.ptr.
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "YYYY-MM-DDTHH:MM:SS.fff" of UTC as microseconds since 1970, with timegm.
int64_t us_of(const char* text) {
    // Zeroed, so that the fields sscanf does not fill, the seconds and the daylight flag among
    // them, are 0 when timegm reads them.
    std::tm tm{};
    double seconds = 0.0;
    // The seconds go to a double of their own, since tm_sec cannot hold a fraction. An EXPECT does
    // not stop the function: a text that does not read fails the test, yet a value is still
    // returned.
    EXPECT_EQ(std::sscanf(text, "%d-%d-%dT%d:%d:%lf", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                          &tm.tm_hour, &tm.tm_min, &seconds),
              6);
    // sscanf stores the calendar's own numbers, while a tm counts years from 1900 and months from
    // 0: 2022-06 becomes 122 and 5.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const auto whole = static_cast<int64_t>(timegm(&tm));
    // Rounding, not truncating, keeps a decimal fraction exact to the microsecond: 59.999 s has no
    // exact double, but its product still gives 59999000.
    return whole * 1000000 + std::llround(seconds * 1e6);
}

// A record read from one file of `text`, with the settings of a case.
struct loaded {
    // Declared first and so destroyed last: the directory outlives the destructor's body and the
    // other members.
    qtest::temp_dir dir;
    met_options options{};
    met_record record{};
    // options.files points at this member, and this member points into path. A copy of the struct
    // would still point into the original, so a case builds its object in place and keeps it
    // there.
    const char* file = nullptr;
    std::string path;
    int rc = -1;
    std::string notes;
    loaded(const std::string& text, const char* columns, double offset_h = 0, int nearest = 0,
           double gap = met_max_gap_default) {
        path = dir.file("met.csv");
        qtest::write_text(path, text);
        file = path.c_str();
        options.files = &file;
        options.file_count = 1;
        // Fills options.columns, which met_load needs, so it has to come first. A failure is
        // reported with the text of the columns, but the constructor goes on.
        EXPECT_EQ(met_columns_read(columns, &options.columns), 1) << columns;
        // The tool takes hours and the library whole seconds: -2 becomes -7200.
        options.utc_offset_s = static_cast<int32_t>(std::lround(offset_h * 3600));
        options.nearest = nearest;
        options.max_gap_s = gap;
        // The notes go to an unnamed temporary file, which is rewound after the load and read back
        // whole, so that a test can compare them as one string.
        std::FILE* out = std::tmpfile();
        rc = met_load(options, &record, out);
        std::rewind(out);
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
            notes.append(buf, n);
        std::fclose(out);
    }
    // Frees what met_load and met_columns_read allocated. This also runs when an ASSERT leaves the
    // test early, as the object lives on the test's stack.
    ~loaded() {
        met_done(&record);
        met_columns_done(&options.columns);
    }
};

// One lookup: a file's text with its settings, the quantity and instant asked for, and the method
// and value expected. For met_none the value is not compared, so its 0 is only a filler.
struct lookup_case {
    const char* what;
    const char* text;    // the logger file
    const char* columns; // --met-columns
    double offset_h;     // --met-utc-offset
    int nearest;
    double gap;
    // An index such as met_pressure, written in the table by the short constants below.
    int quantity;
    const char* at; // the instant, UTC
    int method;
    double want; // the value in hPa, degrees C or percent
};

// The table fixes this default at 7200 s, the limit included: 03:00:00 is exactly two hours before
// the first sample and still gets a value, while 02:59:59.999 gets none.
constexpr double gap = met_max_gap_default;
constexpr int P = met_pressure, T = met_temperature, H = met_humidity;
const char* const iso = "time=t,pressure=p";
// Rises by 1 hPa in 60 s, so the expected value can be read from the seconds: 15 s after the first
// row gives 1000.25.
const char* const two_rows_iso = "t,p\n2022-06-02T05:00:00,1000\n2022-06-02T05:01:00,1001\n";

// With an offset of 10 hours the rows fall at 23:59:50 on 1 June and 00:00:10 on 2 June in UTC.
// The slope is 0.1 hPa per second, so midnight gives 1001 and half a second earlier 1000.95.
const char* const local_afternoon = "t,p\n2022-06-01T13:59:50,1000\n2022-06-01T14:00:10,1002\n";

// The offset is added to the logger's time to reach UTC, so a logger on UTC+2 takes -2. Rows with
// a zone of their own and Unix times ignore it, which the cases with offsets of 3 and 5 hold. An
// instant on a sample is still linear while the next sample lies within the gap, but one-sided on
// the last sample or with a gap of 0.
const lookup_case lookup_cases[] = {
    // Time forms and zones: every row at 05:00 and 05:01 UTC, the instant between.
    {"ISO date T time", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T05:00:15", met_linear,
     1000.25},
    {"a blank between date and time, a fraction",
     "t;p\n2022-06-02 04:59:59.75;1000\n2022-06-02 05:00:59.75;1001\n", iso, 0, 0, gap, P,
     "2022-06-02T05:00:14.75", met_linear, 1000.25},
    {"Z and +02:00", "t,p\n2022-06-02T05:00:00Z,1000\n2022-06-02T07:01:00+02:00,1001\n", iso, 0, 0,
     gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"a zone wins over --met-utc-offset, +0200 and -05",
     "t,p\n2022-06-02T07:00:00+0200,1000\n2022-06-02T00:01:00-05,1001\n", iso, 3, 0, gap, P,
     "2022-06-02T05:00:30", met_linear, 1000.5},
    {"DD.MM.YYYY and HH:MM in two columns, blanks",
     "# station\n\nUTCdate_____   UTCtime_____   p\n 02.06.2022   05:00   1000\n 2.6.2022   5:01  1001\n",
     "time=UTCdate_____+UTCtime_____,pressure=p", 0, 0, gap, P, "2022-06-02T05:00:45", met_linear,
     1000.75},
    {"YYYY/MM/DD and a fraction, tabs, CR LF",
     "d\tc\tp\r\n2022/06/02\t05:00:00.5\t1000\r\n2022/06/02\t05:01:00.5\t1001\r\n",
     "time=d+c,pressure=p", 0, 0, gap, P, "2022-06-02T05:00:30.5", met_linear, 1000.5},
    {"a logger on UTC+2", "t,p\n2022-06-02T07:00:00,1000\n2022-06-02T07:01:00,1001\n", iso, -2, 0,
     gap, P, "2022-06-02T05:00:06", met_linear, 1000.1},
    {"Unix seconds", "e,p\n1654146000,1000\n1654146060.0,1001\n", "time=e:unix,pressure=p", 5, 0,
     gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"Unix milliseconds", "e,p\n1654146000000,1000\n1654146060000,1001\n",
     "time=e:unix-ms,pressure=p", 0, 0, gap, P, "2022-06-02T05:00:03", met_linear, 1000.05},
    {"quoted names and values, a byte-order mark",
     "\xEF\xBB\xBF\"t\",\"p\"\n\"2022-06-02T05:00:00\",\"1000\"\n2022-06-02T05:01:00, 1001 \n", iso,
     0, 0, gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    // Units.
    {"Pa", "t,p\n2022-06-02T05:00:00,100000\n2022-06-02T05:01:00,100100\n", "time=t,pressure=p:Pa",
     0, 0, gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"kPa", "t,p\n2022-06-02T05:00:00,100.0\n", "time=t,pressure=p:kPa", 0, 0, gap, P,
     "2022-06-02T05:00:00", met_one_side, 1000.0},
    {"bar", "t,p\n2022-06-02T05:00:00,0.9985\n", "time=t,pressure=p:bar", 0, 0, gap, P,
     "2022-06-02T05:00:00", met_one_side, 998.5},
    {"atm", "t,p\n2022-06-02T05:00:00,1\n", "time=t,pressure=p:atm", 0, 0, gap, P,
     "2022-06-02T05:00:00", met_one_side, 1013.25},
    {"mmHg", "t,p\n2022-06-02T05:00:00,750\n", "time=t,pressure=p:mmHg", 0, 0, gap, P,
     "2022-06-02T05:00:00", met_one_side, 750 * 1.33322387415},
    {"inHg", "t,p\n2022-06-02T05:00:00,29.92\n", "time=t,pressure=p:inHg", 0, 0, gap, P,
     "2022-06-02T05:00:00", met_one_side, 29.92 * 33.86388640341},
    {"mbar, and a name that holds a colon", "t,p:x\n2022-06-02T05:00:00,990\n",
     "time=t,pressure=p:x:mbar", 0, 0, gap, P, "2022-06-02T05:00:00", met_one_side, 990.0},
    {"temperature in K", "t,p,T\n2022-06-02T05:00:00,990,293.15\n",
     "time=t,pressure=p,temperature=T:K", 0, 0, gap, T, "2022-06-02T05:00:00", met_one_side, 20.0},
    {"temperature in C and humidity",
     "t,p,T,RH\n2022-06-02T05:00:00,990,20,40\n2022-06-02T05:10:00,990,21,50\n",
     "time=t,pressure=p,temperature=T,humidity=RH", 0, 0, gap, H, "2022-06-02T05:05:00", met_linear,
     45.0},
    {"no humidity column", two_rows_iso, iso, 0, 0, gap, H, "2022-06-02T05:00:30", met_none, 0},
    // Methods and the gap.
    {"nearest: the closer", two_rows_iso, iso, 0, 1, gap, P, "2022-06-02T05:00:31", met_nearest,
     1001},
    {"nearest: a tie takes the earlier", two_rows_iso, iso, 0, 1, gap, P, "2022-06-02T05:00:30",
     met_nearest, 1000},
    {"nearest: beyond the gap", two_rows_iso, iso, 0, 1, 10, P, "2022-06-02T05:00:30", met_none, 0},
    {"an instant on a sample", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T05:00:00", met_linear,
     1000},
    {"an instant on the last sample: one side", two_rows_iso, iso, 0, 0, gap, P,
     "2022-06-02T05:01:00", met_one_side, 1001},
    {"before the first sample: one side", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T03:00:00",
     met_one_side, 1000},
    {"after the last: one side", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T07:01:00",
     met_one_side, 1001},
    {"before the first, beyond the gap", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T02:59:59.999",
     met_none, 0},
    {"after the last, beyond the gap", two_rows_iso, iso, 0, 0, gap, P, "2022-06-02T07:01:00.001",
     met_none, 0},
    {"the later side too far: one side", two_rows_iso, iso, 0, 0, 40, P, "2022-06-02T05:00:10",
     met_one_side, 1000},
    {"the earlier side too far: one side", two_rows_iso, iso, 0, 0, 40, P, "2022-06-02T05:00:50",
     met_one_side, 1001},
    {"both sides too far", two_rows_iso, iso, 0, 0, 20, P, "2022-06-02T05:00:30", met_none, 0},
    {"a gap of 0: only a sample at the instant", two_rows_iso, iso, 0, 0, 0, P,
     "2022-06-02T05:00:00", met_one_side, 1000},
    // Rows not used are stepped over, each quantity on its own.
    {"a row of NaN",
     "t,p,T\n2022-06-02T05:00:00,1000,10\n2022-06-02T05:00:30,nan,NaN\n2022-06-02T05:01:00,1001,11\n",
     "time=t,pressure=p,temperature=T", 0, 0, gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"values out of range, hex, inf, an empty field",
     "t,p,T\n2022-06-02T05:00:00,1000,10\n2022-06-02T05:00:10,1300,0x10\n"
     "2022-06-02T05:00:20,inf,\n2022-06-02T05:00:40,1000.4,61\n2022-06-02T05:01:00,1001,11\n",
     "time=t,pressure=p,temperature=T", 0, 0, gap, T, "2022-06-02T05:00:30", met_linear, 10.5},
    {"times that do not read",
     "t,p\n2022-06-02T05:00:00,1000\n2022-02-30T05:00:30,2000\n99999-06-02T05:00:30,2000\n"
     "2022-06-02T24:00:00,2000\n2022-06-02T05:00:60,2000\n2022-06-02T05:01:00,1001\n",
     iso, 0, 0, gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"a duplicate time: the later row",
     "t,p\n2022-06-02T05:00:00,990\n2022-06-02T05:01:00,1001\n2022-06-02T05:00:00,1000\n", iso, 0,
     0, gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    {"rows out of order", "t,p\n2022-06-02T05:01:00,1001\n2022-06-02T05:00:00,1000\n", iso, 0, 0,
     gap, P, "2022-06-02T05:00:30", met_linear, 1000.5},
    // A logger on UTC-10 (--met-utc-offset=10): its afternoon of 1 June holds the
    // first seconds of 2 June in UTC.
    {"across midnight and the day line", local_afternoon, iso, 10, 0, gap, P, "2022-06-02T00:00:00",
     met_linear, 1001},
    {"the last UTC second of a day", local_afternoon, iso, 10, 0, gap, P, "2022-06-01T23:59:59.5",
     met_linear, 1000.95},
};

TEST(met, lookup_cases) {
    for (const auto& c : lookup_cases) {
        SCOPED_TRACE(c.what);
        // A new directory, record and set of columns for each case, all released at the end of the
        // pass, so no case sees the rows of another.
        loaded l(c.text, c.columns, c.offset_h, c.nearest, c.gap);
        // An ASSERT leaves the whole test, so a file that fails to load also ends the cases after
        // it.
        ASSERT_EQ(l.rc, 0);
        const met_value v = met_at(l.record, c.quantity, us_of(c.at));
        EXPECT_EQ(v.method, c.method);
        // Without a usable sample only the method is compared; the value is left open.
        if (c.method != met_none) {
            EXPECT_NEAR(v.value, c.want, 1e-9); // a unit's product and a few sums
        }
    }
}

// Holds that the search for a humidity goes past a run of any of the lengths tried here, on both
// sides, and does not give up after a few rows.
TEST(met, a_long_run_of_unusable_rows_is_stepped_over) {
    // 10,000 rows without a humidity between two that have one; the pressure of
    // every row reads.
    std::string text = "t,p,RH\n2022-06-02T00:00:00,1000,10\n";
    char line[64];
    for (int i = 1; i <= 10000; ++i) {
        // The seconds stay below 2^31 up to the last row, so %d is right for them. The x is no
        // number, so the row lacks a humidity but keeps its pressure.
        std::snprintf(line, sizeof line, "%d,1000,x\n", 1654128000 + i);
        text += line;
    }
    text += "1654138001,1000,30\n";
    // The first row was written with an ISO time of 19 characters. The column is read as Unix
    // seconds, so that text is exchanged for the same instant, 1654128000, before loading.
    text.replace(text.find("2022-06-02T00:00:00"), 19, "1654128000");
    // A gap of 1e9 s puts both ends of the run within reach, so that the distance cannot decide
    // the method.
    loaded l(text, "time=t:unix,pressure=p,humidity=RH", 0, 0, 1e9);
    ASSERT_EQ(l.rc, 0);
    // The 10,000 rows without a humidity still count, because their pressure reads: 10,000 and the
    // two at the ends.
    EXPECT_EQ(l.record.count, 10002u);
    // Instants next to either end and in the middle, so that the search has its longest way once
    // backwards, once forwards, and half of it each way.
    for (int i : {1, 2, 5000, 9999, 10000}) {
        // The LL makes the product 64 bits wide; in microseconds it is far beyond an int.
        const met_value v = met_at(l.record, met_humidity, (1654128000LL + i) * 1000000);
        EXPECT_EQ(v.method, met_linear);
        // The samples are indexes into the record in order of time, so the two rows with a
        // humidity are 0 and 10001.
        EXPECT_EQ(v.sample[0], 0u);
        EXPECT_EQ(v.sample[1], 10001u);
        // The humidity rises by 20 over the 10001 s between the two rows: i = 5000 gives about
        // 19.999.
        EXPECT_NEAR(v.value, 10 + 20.0 * i / 10001, 1e-9);
    }
    EXPECT_EQ(l.notes,
              "*" + l.path + ": 10000 rows not used, the first line 3: 1654128001,1000,x\n");
}

TEST(met, columns_that_do_not_read) {
    // Each text breaks a rule: time and pressure are both required, a role may come once, it needs
    // an equals sign and a name, both halves of a joined time need a name, unknown roles and a
    // trailing comma are refused, and roles are in lower case.
    const char* const bad[] = {
        "",
        "pressure=p",
        "time=t",
        "time=t,pressure=p,pressure=q",
        "time=t,p",
        "time=t,pressure=",
        "time=a+,pressure=p",
        "time=t,pressure=p,wind=w",
        "time=t,pressure=p,",
        "Time=t,pressure=p",
    };
    for (const char* roles : bad) {
        SCOPED_TRACE(roles);
        met_columns c{};
        EXPECT_EQ(met_columns_read(roles, &c), 0);
        // A refused text leaves nothing allocated, so this loop has no met_columns_done.
        EXPECT_EQ(c.text, nullptr);
    }
    met_columns c{};
    // The roles may come in any order, and the unit may be in lower case.
    ASSERT_EQ(met_columns_read("humidity=RH,pressure=BaroTHB40:hpa,time=UTC:unix", &c), 1);
    EXPECT_STREQ(c.time[0], "UTC");
    EXPECT_EQ(c.time_kind, met_time_unix);
    // The unit after the last colon is taken off, so the name is what the header must hold.
    EXPECT_STREQ(c.quantity[met_pressure], "BaroTHB40");
    // A quantity that was not named is null, which is how it differs from one whose column is
    // missing in a file.
    EXPECT_EQ(c.quantity[met_temperature], nullptr);
    EXPECT_STREQ(c.quantity[met_humidity], "RH");
    met_columns_done(&c);
}

// ---- The tool ------------------------------------------------------------------------------

// An OPUS measurement starting at `tim` on 2 June 2022 (DUR 56.4: its middle 28.2 s later).
void write_measurement(const std::string& path, const std::string& tim, double dur = 56.4) {
    fixture::measurement m;
    m.dat = "02/06/2022";
    m.tim = tim;
    opusw::file f = fixture::solar_measurement(m);
    // Replaces the duration the fixture wrote. The tool takes the middle as the start plus half of
    // it, so this has to be set before the file is written.
    fixture::set_item(*fixture::find_block(f, 32), opusw::real64("DUR", dur));
    // In a helper the ASSERT leaves only the helper: the test is marked as failed, but its caller
    // runs on.
    ASSERT_TRUE(fixture::write(path, f));
}

// A command line the tool must refuse, with the exact bytes expected on its error stream. A null
// text means that no met.csv is written.
struct refusal_case {
    const char* what;
    std::vector<std::string> args;
    const char* text; // met.csv, when not null
    std::string err;
};

TEST(met, refusals_before_any_file) {
    const std::string cols = "--met-columns=time=t,pressure=p";
    // The cases on bad settings name a met.csv that does not exist, yet expect the message about
    // the setting: settings are checked before the logger file is opened. Column names match by
    // case, P not being p, and are listed without the blanks around them.
    const refusal_case cases[] = {
        {"no such file",
         {"--met=nope.csv", cols},
         nullptr,
         "quorix: cannot read nope.csv: No such file or directory\n"},
        {"a folder", {"--met=.", cols}, nullptr, "quorix: cannot read .: Is a directory\n"},
        {"a column the header lacks",
         {"--met=met.csv", "--met-columns=time=t,pressure=P"},
         "t,p, T\n2022-06-02T05:00:00,1000,20\n",
         "quorix: met.csv has no column P (columns: t, p, T)\n"},
        {"no header",
         {"--met=met.csv", cols},
         "# nothing\n\n",
         "quorix: met.csv has no column t (columns: )\n"},
        {"pressure in Pa read as hPa",
         {"--met=met.csv", cols},
         "t,p\n2022-06-02T05:00:00,100000\n",
         "quorix: met.csv holds no usable pressure\n"},
        {"a named temperature without a value",
         {"--met=met.csv", cols + ",temperature=T"},
         "t,p,T\n2022-06-02T05:00:00,1000,-\n",
         "quorix: met.csv holds no usable temperature\n"},
        {"a file of NUL bytes",
         {"--met=met.csv", cols},
         nullptr,
         "quorix: met.csv has no column t (columns: )\n"},
        {"--met without -J", {"-C", "--met=met.csv", cols}, nullptr, "quorix: --met needs -J\n"},
        {"--met without columns",
         {"--met=met.csv"},
         nullptr,
         "quorix: --met needs --met-columns\n"},
        {"a setting without --met",
         {"--met-max-gap=60"},
         nullptr,
         "quorix: --met-max-gap needs --met\n"},
        {"bad columns",
         {"--met=met.csv", "--met-columns=time=t"},
         nullptr,
         "quorix: bad value for --met-columns: time=t\n"},
        {"bad interpolation",
         {"--met=met.csv", cols, "--met-interpolation=cubic"},
         nullptr,
         "quorix: bad value for --met-interpolation: cubic\n"},
        {"negative gap",
         {"--met=met.csv", cols, "--met-max-gap=-1"},
         nullptr,
         "quorix: bad value for --met-max-gap: -1\n"},
        {"offset out of range",
         {"--met=met.csv", cols, "--met-utc-offset=25"},
         nullptr,
         "quorix: bad value for --met-utc-offset: 25\n"},
        {"an empty --met", {"--met=", cols}, nullptr, "quorix: bad value for --met: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        // A good measurement is there in each case, so the refusal can come only from the --met
        // settings or the logger file.
        write_measurement(dir.file("a.0"), "05:00:00.000 (GMT+0)");
        if (c.text != nullptr) qtest::write_text(dir.file("met.csv"), c.text);
        // Such a file cannot come from the table, as a const char* ends at its first NUL. The case
        // is found by its name, so a change of the name there needs the same change here.
        if (std::string(c.what) == "a file of NUL bytes")
            qtest::write_text(dir.file("met.csv"), std::string(100000, '\0'));
        std::vector<std::string> args = {"-SKPK"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // args[0] is -SKPK, so args[1] is the first argument of the case. The case that starts
        // with -C tests the lack of -J and must not be given one.
        if (args[1] != "-C") args.push_back("-J");
        args.push_back("a.0");
        // Run inside the directory, so that the messages hold the bare names from the table and
        // not a temporary path.
        const qtest::run_result r = qtest::run_quorix(args, dir.path);
        EXPECT_EQ(r.status, 2);
        // A refusal comes before any result: nothing is on the output, although a.0 could be read.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The members a line with --met adds, from the values and samples the case gives.
std::string sample_text(const char* file, int line, double dt) {
    // dt_s is the sample's time minus the instant, so an earlier sample is negative: a row 30 s
    // before the middle gives -30. The line counts from 1 with the header.
    return std::string(R"({"file":")") + file + R"(","line":)" + std::to_string(line) +
           R"(,"dt_s":)" + shortest(dt) + "}";
}

// A line with its "air_from" and "met" members taken out.
std::string without_met(std::string line) {
    const size_t a = line.find(R"(,"air_from":{)");
    // air_from holds only strings, so the first closing brace ends it. The +1 takes that brace
    // along.
    if (a != std::string::npos) line.erase(a, line.find('}', a) - a + 1);
    // Searched after the first erase, which has moved the text behind it. met has objects inside
    // it, so no single brace marks its end; the cut runs up to the blocks member that follows it
    // directly.
    const size_t m = line.find(R"(,"met":{"at")");
    const size_t end = line.find(R"(,"blocks":)");
    if (m != std::string::npos) line.erase(m, end - m);
    return line;
}

TEST(met, the_members_of_a_line_and_the_refraction) {
    qtest::temp_dir dir;
    write_measurement(dir.file("a.0"), "05:00:01.800 (GMT+0)"); // middle 05:00:30.000
    // Two files, out of order between them; a row not used, a time given twice.
    qtest::write_text(dir.file("late.csv"), "t;p;T\n2022-06-02T05:01:00;1001;x\n"
                                            "2022-06-02T05:00:00;999;12\n");
    // This file also has a row at 05:00:00, with 1000 and 10, against 999 and 12 in late.csv. It
    // uses commas and the other semicolons, as the separator is found for each file.
    qtest::write_text(dir.file("early.csv"), "t,p,T\n2022-06-02T04:59:00,990,9\n"
                                             "2022-06-02T05:00:00,1000,10\n");
    // The order matters: for a time given twice the row read later wins, so late.csv has to come
    // second for its 999 and 12 to be used.
    const std::vector<std::string> met = {"--met=early.csv", "--met=late.csv",
                                          "--met-columns=time=t,pressure=p,temperature=T"};
    std::vector<std::string> args = {"-SKPK", "-J"};
    args.insert(args.end(), met.begin(), met.end());
    args.push_back("a.0");
    const qtest::run_result r = qtest::run_quorix(args, dir.path);
    EXPECT_EQ(r.status, 0);
    // The row with x counts as not used for its temperature, yet its pressure of 1001 is still
    // taken: at the middle, (999 + 1001) / 2 gives 1000.
    EXPECT_EQ(r.err, "*late.csv: 1 rows not used, the first line 2: 2022-06-02T05:01:00;1001;x\n"
                     "*late.csv: 1 times given twice with different values, the first at line 3\n");
    // The pressure between late.csv's two rows; the temperature of late.csv's row
    // at 05:00 on one side, its row at 05:01 having none.
    const std::string members =
        R"(,"met":{"at":"2022-06-02T05:00:30.000Z","pressure_hpa":{"value":1000,"method":"linear","samples":[)" +
        sample_text("late.csv", 3, -30) + "," + sample_text("late.csv", 2, 30) +
        R"(]},"temperature_c":{"value":12,"method":"one side","samples":[)" +
        sample_text("late.csv", 3, -30) +
        R"(]},"humidity_pct":{"value":null,"reason":"no column in --met-columns"}})";
    // The search includes the start of the blocks member, so met must stand right before it with
    // nothing in between. without_met relies on the same order.
    EXPECT_NE(r.out.find(members + R"(,"blocks":)"), std::string::npos) << r.out;
    // The line is the one of --pressure and --temperature of those values, with the members added.
    const qtest::run_result plain =
        qtest::run_quorix({"-SKPK", "-J", "--pressure=1000", "--temperature=12", "a.0"}, dir.path);
    // Compares the whole output, so the results computed with the air of the logger must be those
    // of the same air given by hand, to the last digit.
    EXPECT_EQ(without_met(r.out), plain.out);
    EXPECT_EQ(plain.out.find("air_from"), std::string::npos); // no member without --met
    EXPECT_EQ(plain.out.find(R"("met")"), std::string::npos);
    EXPECT_NE(
        r.out.find(
            R"(,"temperature_c":12,"air_from":{"pressure":"met","temperature":"met"},"zenith")"),
        std::string::npos);
}

// A scan that starts before midnight UTC and has its middle after it, with a
// logger on UTC-10 whose afternoon of 1 June holds those instants.
TEST(met, a_scan_across_midnight_and_the_day_line) {
    qtest::temp_dir dir;
    fixture::measurement m;
    m.dat = "01/06/2022";
    m.tim = "23:59:50.000 (GMT+0)";
    opusw::file f = fixture::solar_measurement(m);
    // A duration of 40 s puts the middle 20 s after the start, at 00:00:10 on 2 June.
    fixture::set_item(*fixture::find_block(f, 32), opusw::real64("DUR", 40.0));
    ASSERT_TRUE(fixture::write(dir.file("a.0"), f));
    // Ten hours later in UTC these rows are 23:59:40 and 00:00:20. The middle lies 30 s into their
    // 40 s, so the pressure is 1000 + 4 * 30 / 40 = 1003.
    qtest::write_text(dir.file("local.csv"), "t,p\n2022-06-01T13:59:40,1000\n"
                                             "2022-06-01T14:00:20,1004\n");
    const qtest::run_result r =
        qtest::run_quorix({"-SMLO", "-J", "--met=local.csv", "--met-utc-offset=10",
                           "--met-columns=time=t,pressure=p", "a.0"},
                          dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The date of the middle must move on to 2 June with the time, as the logger is looked up by
    // that instant.
    EXPECT_NE(
        r.out.find(R"("start":"2022-06-01T23:59:50.000Z","middle":"2022-06-02T00:00:10.000Z")"),
        std::string::npos);
    EXPECT_NE(
        r.out.find(
            R"(,"met":{"at":"2022-06-02T00:00:10.000Z","pressure_hpa":{"value":1003,"method":"linear","samples":[)" +
            sample_text("local.csv", 2, -30) + "," + sample_text("local.csv", 3, 10) + "]}"),
        std::string::npos)
        << r.out;
}

// A header of 10,000 columns, a time of the year 99999, a line of 4 MB, NUL
// bytes and control characters inside a row: each such row is left out and said
// so, the others used; the note shows a row's first 120 bytes.
TEST(met, hostile_rows_are_left_out_and_named) {
    qtest::temp_dir dir;
    write_measurement(dir.file("a.0"), "05:00:01.800 (GMT+0)"); // middle 05:00:30.000
    std::string header;
    // The names run from c0 to c9997, then t9998 and p9999, so the two columns used are the last
    // ones of a very wide line.
    for (int i = 0; i < 10000; ++i)
        header += (i ? "," : "") +
                  std::string(i == 9998   ? "t"
                              : i == 9999 ? "p"
                                          : "c") +
                  std::to_string(i);
    // Puts 9,998 filler fields before the time and the pressure, to match the header.
    auto row = [](const std::string& t, const std::string& p) {
        std::string r;
        for (int i = 0; i < 9998; ++i)
            r += "0,";
        return r + t + "," + p + "\n";
    };
    const std::string text = header + "\n" + row("99999-06-02T05:00:00", "1000") +
                             row("2022-06-02T05:00:00", "1000") + std::string(4000000, '7') + "\n" +
                             row("2022-06-02T05:00:10", std::string("10\0"
                                                                    "05",
                                                                    5)) +
                             row("2022-06-02T05:01:00", "1001");
    qtest::write_text(dir.file("wide.csv"), text);
    const qtest::run_result r = qtest::run_quorix(
        {"-SKPK", "-J", "--met=wide.csv", "--met-columns=time=t9998,pressure=p9999", "a.0"},
        dir.path);
    EXPECT_EQ(r.status, 0);
    std::string zeros;
    for (int i = 0; i < 60; ++i)
        zeros += "0,";
    EXPECT_EQ(r.err, "*wide.csv: 3 rows not used, the first line 2: " + zeros + "...\n");
    // Halfway between the good rows, 1000 at 05:00:00 and 1001 at 05:01:00. Had the NUL row been
    // read as 10 or 1005, the value would differ.
    EXPECT_NE(r.out.find(R"("pressure_hpa":{"value":1000.5,"method":"linear")"), std::string::npos);
}

// A FIFO is read as it streams, once.
TEST(met, a_fifo) {
    qtest::temp_dir dir;
    write_measurement(dir.file("a.0"), "05:00:01.800 (GMT+0)");
    const std::string fifo = dir.file("met.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs a
    // thread of its own beside the tool's run.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = "t\tp\n2022-06-02T05:00:00\t1000\n2022-06-02T05:01:00\t1002\n";
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closing the only writing end gives the tool its end of file; without it the tool would
        // wait for more rows.
        close(fd);
    });
    const qtest::run_result r = qtest::run_quorix(
        {"-SKPK", "-J", "--met=met.fifo", "--met-columns=time=t,pressure=p", "a.0"}, dir.path);
    // The thread uses the test's fifo string by reference, and a std::thread that is destroyed
    // without a join ends the program.
    writer.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(R"("pressure_hpa":{"value":1001,"method":"linear")"), std::string::npos);
}

// ---- Against an independent computation --------------------------------------------------
// A logger of 1000 + 5 sin(2 pi t / 1 day) hPa every 10 s on 2 June 2022, but for
// the 3 hours after 10:00 (no sample between 10:00:00 and 13:00:00), and 100
// measurements of known middles through the day and the days beside it.

constexpr int64_t day_s = 86400;
// 10:00 and 13:00 in seconds. Both instants have a sample themselves; only the times strictly
// between them have none.
constexpr double gap_start = 36000, gap_end = 46800; // the samples around the gap

// The grid's rule in one place: multiples of 10 s from 0 to 86390, without those inside the gap.
bool logged(int64_t t) {
    return t >= 0 && t < day_s && t % 10 == 0 && (t <= gap_start || t >= gap_end);
}

// The sample at or before x (seconds from 2 June 00:00), the one after it.
bool sample_before(double x, double* t) {
    if (x < 0) return false;
    // Rounds down to the grid, also for an x on a sample, which then is its own earlier sample.
    // The two lines after it move a point without a sample back to the last one logged: 86405.5
    // gives 86390, and 40000 gives 36000.
    double g = std::floor(x / 10) * 10;
    if (g > day_s - 10) g = day_s - 10;
    if (g > gap_start && g < gap_end) g = gap_start;
    *t = g;
    return true;
}
bool sample_after(double x, double* t) {
    // The first grid point strictly after x, so x = 30 gives 40. Together with sample_before this
    // makes a <= x < b.
    double g = std::floor(x / 10) * 10 + 10;
    // Before the day the next sample is the first one: x = -1190 gives 0.
    if (g < 0) g = 0;
    if (g > gap_start && g < gap_end) g = gap_end;
    *t = g;
    // False from 86390 on, where no later sample exists. t is set all the same, so a caller has to
    // look at the result first.
    return g < day_s;
}

// A measurement as its file states it, with the middle worked out here by hand, so that the tool's
// own arithmetic on dates is not used to test it.
struct scan_at {
    std::string dat, tim; // the measurement's start
    double dur;
    double middle; // seconds from 2 June 00:00
};

// The middle's pressure as the rules give it from the two samples around it:
// linear within the gap on both sides, else the one side within it, else none.
bool expected(const std::vector<double>& p, double x, double max_gap, double* want,
              std::string* method) {
    double a = 0, b = 0;
    const bool has_a = sample_before(x, &a), has_b = sample_after(x, &b);
    // The limit itself is still near. At x = 37000 with a gap of 1800 s the earlier sample, 36000,
    // is 1000 s away and near; the later, 46800, is 9800 s away and is not.
    const bool near_a = has_a && x - a <= max_gap, near_b = has_b && b - x <= max_gap;
    // Read only for a near side, since a side without a sample may have no valid index. The grid
    // step of 10 s turns a time into its index.
    const double pa = near_a ? p[static_cast<size_t>(a / 10)] : 0;
    const double pb = near_b ? p[static_cast<size_t>(b / 10)] : 0;
    if (near_a && near_b) {
        *want = pa + (pb - pa) * ((x - a) / (b - a));
        *method = "linear";
    } else if (near_a || near_b) {
        *want = near_a ? pa : pb;
        *method = "one side";
    }
    // When this is false, want and method keep what the caller put there.
    return near_a || near_b;
}

TEST(met, pressure_of_100_measurements_against_the_interpolation_of_its_samples) {
    qtest::temp_dir dir;
    std::string text = "# a smooth day\nUTCdate_____ UTCtime_____ BaroYoung\n";
    // One slot for each 10 s of the day. Times without a sample stay NaN, so a wrong use of one
    // would make the comparison fail.
    std::vector<double> p(day_s / 10, NAN); // the values as the file gives them, read back
    char line[96];
    for (int64_t t = 0; t < day_s; t += 10) {
        if (!logged(t)) continue;
        const double v = 1000 + 5 * std::sin(2 * M_PI * static_cast<double>(t) / day_s);
        std::snprintf(line, sizeof line, "2022-06-02 %02d:%02d:%02d %.9f\n",
                      static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60),
                      static_cast<int>(t % 60), v);
        text += line;
        // The file has nine decimals, so the value is taken from the text after the last blank and
        // not from v: the expected values then carry the same rounding as those the tool reads.
        p[static_cast<size_t>(t / 10)] = std::strtod(std::strrchr(line, ' ') + 1, nullptr);
    }
    qtest::write_text(dir.file("met.txt"), text);

    std::vector<scan_at> scans;
    // 96 through the day (the gap among them), each with a fraction of a second.
    for (int i = 0; i < 96; ++i) {
        // Steps of 863.307 s spread the starts from 00:00:00.100 to 22:46:54.265, off the logger's
        // grid. For i = 1 this is 863407 ms, or 00:14:23.407.
        const int ms = 100 + i * 863300 + 7 * i; // ms from midnight
        // Five durations from 14.5 to 22.5 s, so that a middle taken with a fixed half length
        // would show. For i = 1 the middle is 863.407 + 16.5 / 2 = 871.657 s.
        const double dur = 14.5 + 2 * (i % 5);
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d (GMT+0)", ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        scans.push_back({"02/06/2022", line, dur, ms / 1000.0 + dur / 2});
    }
    // Before the first sample and after the last, within and beyond 1,800 s.
    scans.push_back({"01/06/2022", "23:40:00.000 (GMT+0)", 20.0, -1190});
    // The middle at 23:00:10 is 3590 s before the first sample, beyond 1800 s but within 7200 s.
    // The last scan below is the same case on the other side, 3020 s after the sample at 86390.
    scans.push_back({"01/06/2022", "23:00:00.000 (GMT+0)", 20.0, -3590});
    scans.push_back({"02/06/2022", "23:59:55.500 (GMT+0)", 20.0, 86405.5});
    scans.push_back({"03/06/2022", "00:50:00.000 (GMT+0)", 20.0, 86400 + 3010});
    std::vector<std::string> names;
    for (size_t i = 0; i < scans.size(); ++i) {
        fixture::measurement m;
        m.dat = scans[i].dat;
        m.tim = scans[i].tim;
        opusw::file f = fixture::solar_measurement(m);
        fixture::set_item(*fixture::find_block(f, 32), opusw::real64("DUR", scans[i].dur));
        // Named in the order of scans and passed in that order, since the check below pairs the
        // lines of the output with the scans one by one.
        names.push_back("s" + std::to_string(i) + ".0");
        ASSERT_TRUE(fixture::write(dir.file(names.back()), f));
    }
    // The same files are run under both limits, so only the choice of samples can change between
    // the passes.
    for (double max_gap : {7200.0, 1800.0}) {
        SCOPED_TRACE(max_gap);
        std::vector<std::string> args = {
            "-SKPK", "-J", "--met=met.txt",
            "--met-columns=time=UTCdate_____+UTCtime_____,pressure=BaroYoung",
            "--met-max-gap=" + shortest(max_gap)};
        args.insert(args.end(), names.begin(), names.end());
        const qtest::run_result r = qtest::run_quorix(args, dir.path);
        ASSERT_EQ(r.status, 0);
        // The day has no sample for three hours and some scans lie outside it, yet neither calls
        // for a note.
        ASSERT_EQ(r.err, "");
        // at is where the next line of the output starts; the other two count the scans with a
        // value and those with a value from one side.
        size_t at = 0, with_value = 0, one_side = 0;
        for (const scan_at& s : scans) {
            SCOPED_TRACE(s.dat + " " + s.tim);
            const size_t end = r.out.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            const std::string l = r.out.substr(at, end - at);
            at = end + 1;
            const std::string key = R"("pressure_hpa":{"value":)";
            const size_t k = l.find(key);
            ASSERT_NE(k, std::string::npos);
            // Points into l, which lives to the end of this pass, so the number can be read in
            // place.
            const char* v = l.c_str() + k + key.size();
            double want = 0;
            std::string method;
            if (!expected(p, s.middle, max_gap, &want, &method)) {
                // A missing value is the JSON word null, not a 0 or a left out member, and the
                // reason must be given with it.
                EXPECT_EQ(std::string(v, 4), "null");
                EXPECT_NE(l.find(R"("reason":"no sample within --met-max-gap")"),
                          std::string::npos);
                continue;
            }
            ++with_value;
            // The comparison counts as 1 or 0.
            one_side += method == "one side";
            char* stop = nullptr;
            EXPECT_NEAR(std::strtod(v, &stop), want, 1e-9); // the sample grid's own interpolation
            // strtod has left stop right behind the number. rfind at position 0 tests only the
            // start, so the method must follow the value directly.
            EXPECT_EQ(std::string(stop).rfind(R"(,"method":")" + method + "\"", 0), 0u) << stop;
        }
        // The default gap bridges the 3 hours; 1,800 s leaves the scans in the
        // middle of the gap, and those far before and after the day, without one.
        if (max_gap == 7200.0) {
            // In the gap no middle is more than 5400 s from 10:00 or 13:00, whichever is closer,
            // and the scans outside the day are within 3590 s of a sample.
            EXPECT_EQ(with_value, scans.size());
        } else {
            // Middles between 37800 and 45000 s are more than 1800 s from either edge of the gap.
            // With starts about 863 s apart that is some eight scans, besides the two far outside
            // the day.
            EXPECT_LT(with_value, scans.size() - 4);
            // Holds that the one-sided rule was really met: by the scans just inside either edge
            // of the gap, and by those at -1190 and 86405.5 s.
            EXPECT_GE(one_side, 4u);
        }
    }
}

} // namespace
