// opus.h: OPUS containers: the reader a file is opened into, the one directory
// walk and the one item walk every job takes, the spectrum reader, block type
// codes, parameter items and lists, the parameter records the tool keeps, and the
// -B and -L listings, and the job's standard streams that every module prints
// through (job_out, job_err). No module outside this one reads OPUS bytes; the file state
// (state.h) owns the reader of a loaded file. Readers return 1 on success and 0 on
// failure or end of directory; a parameter reader that fails fills the failure
// record its caller passed down with the reason. No reader closes a file it did
// not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- The readers' own state (container.cpp) --------------------------------------

inline constexpr int opus_failure_room = 100;

// Why a parameter reader failed, in the words the listings give it (some with
// their line end): the reader that fails writes it, one that succeeds leaves it
// as it was. The caller owns it; null asks for no reason.
struct opus_failure {
    char reason[opus_failure_room];
};

// ---- The job's standard streams (job_streams.cpp) -----------------------------

// A job's standard output and standard error: the process's own, unless
// job_streams_set gave the calling thread others (null, null: its own again).
// Every job and every reader that prints writes through them.
std::FILE* job_out();
std::FILE* job_err();
void job_streams_set(std::FILE* out, std::FILE* err);

// ---- Container and directory (container.cpp) ----------------------------------

// One 12-byte directory entry: block type code, length in 4-byte words, offset.
struct dir_entry {
    int32_t type;
    int32_t length;
    int32_t offset;
};

// Type codes may carry flag bits above bit 29 (current instrument software sets
// bit 30); a search compares the low 30 bits only.
inline constexpr int32_t block_type_mask = 0x3FFFFFFF;

// One OPUS file opened for reading, the one way every reader of the module takes
// its bytes. A regular file of up to opus_image_limit bytes is read whole into
// `image` when it is opened (the jobs search the directory and read items again
// and again, a few bytes at a time), and so is an input that cannot be sought (a
// pipe, a FIFO, /dev/stdin on a pipe, a process substitution), whose bytes can
// be read only once and in order; any other file is read where it lies, through
// its descriptor, keeping the last few pages it read (`pages`, kept by
// container.cpp). `pos` is where the sequential reads of the item readers go on
// from; it may lie past the end, as a stream's position may.
struct opus_pages;
struct opus_file {
    unsigned char* image; // the whole file, or null
    int64_t size;         // bytes of the image
    int fd;               // the open file when there is no image, else -1
    opus_pages* pages;    // with fd
    int64_t pos;
    // Where the readers write their notes (an item of an unknown type, a spectrum
    // read in reverse): none (null) when opened; the owner of the reader sets it
    // (for the files of a run, the run, from its table of jobs).
    std::FILE* notes;
};

inline constexpr int64_t opus_image_limit = int64_t{1} << 20;
// The most an input that cannot be sought may hold: it is read into memory
// whole, and one of more bytes is refused (EFBIG) as a file that cannot be opened.
inline constexpr int64_t opus_stream_limit = int64_t{1} << 30;

// Opens `path` ("-": standard input) for reading into a new reader *fp: 1 on success, 0 (*fp null,
// errno saying why: also a read of an input that cannot be sought that failed,
// or one of more than opus_stream_limit bytes) on failure. The caller releases
// it with opus_close.
int opus_init(opus_file** fp, const char* path);
#ifdef QUORIX_FUZZ_BUILD
// The fuzz build's seam: when set, opus_init asks it first, and it answers as
// opus_init does (1, or 0 with errno set), or -1 to leave `path` to the file
// system. The fuzz harness hands its input over this way, from memory.
using opus_open_fn = int (*)(opus_file** fp, const char* path);
extern opus_open_fn opus_open_hook;
#endif
// A reader of the `n` bytes at `bytes` (copied), as opus_init makes of a small
// file; and one of the open descriptor `fd` (taken over), as of any other file.
// 1, or 0 (*fp null, fd closed) when no memory can be had.
int opus_open_image(opus_file** fp, const void* bytes, size_t n);
int opus_open_descriptor(opus_file** fp, int fd);
// Closes the file and frees the reader; null is passed over.
void opus_close(opus_file* fp);

// The reads. opus_read_at copies the n bytes at `offset` into `buffer`, true when
// all were there. opus_seek sets the position (false for a negative offset);
// opus_read_bytes reads n bytes from there on and moves past what it read.
// opus_file_size is the file's size now (-1 when it cannot be told).
bool opus_read_at(opus_file* fp, int64_t offset, void* buffer, size_t n);
bool opus_seek(opus_file* fp, int64_t offset);
bool opus_read_bytes(opus_file* fp, void* buffer, size_t n);
int64_t opus_file_size(opus_file* fp);

// The directory walk, the one every listing (-B, -L, -J) and the search take:
// entries 1, 2, ... in directory order, in the byte order `swap` gives (D, the
// count and every field of an entry). Entry 1 is given whatever the count says
// (the listings show it even in a directory that counts entry 0 alone), later
// entries up to count - 1; the walk ends at the first entry that cannot be read.
struct opus_dir_walk {
    opus_file* fp;
    int swap;
    int32_t dir;     // D, the directory's offset
    int32_t count;   // the entries the directory says it holds, entry 0 included
    int64_t entries; // the entries read so far, entry 0 counted
};
// Starts a walk of the directory of `fp`: 1 when D and the count can be read, else 0.
int opus_dir_begin(opus_dir_walk* w, opus_file* fp, int swap);
// The next entry into *e: 1, or 0 at the end of the walk.
int opus_dir_next(opus_dir_walk* w, dir_entry* e);
// Whether the file ends inside the directory: the walk read fewer entries than
// the count (its reason, "cut short", for the listings).
bool opus_dir_cut_short(const opus_dir_walk& w);

// Entry 0 of the directory, and the count alone, in the order `swap` gives.
int get_dirblk(opus_file* fp, int32_t* type, int32_t* length, int32_t* offset, int swap);
int get_dircount(opus_file* fp, int32_t* count, int swap);

// The first word of an OPUS file, read in the file's own byte order.
inline constexpr uint32_t opus_magic = 0xFEFE0A0A;

// The type of the entry that describes the directory itself: entry 0 of most
// files. A file without one (a slice of an interferogram) has a block there.
inline constexpr int32_t opus_directory_type = 13312;

// First directory entry whose type is `type`: entry 0 unless it is the directory
// (opus_directory_type), then entries 1 to count - 1; honours `swap`.
int opus_searchdir(opus_file* fp, int32_t type, int32_t* length, int32_t* offset, int swap);

// The spectrum reader, the one place of the rules of a data block's values (their
// order, scale and count): a block read piece by piece in ascending x order
// through buffers the caller reuses, so that no block needs room for all its values.
struct opus_spectrum_stream {
    opus_file* fp;
    int64_t offset; // the block's first byte
    int32_t points; // the values handed out: the grid's points that the block holds
    int32_t done;   // the values handed out so far
    double scale;
    int swap;
    bool reverse; // the block runs from the greater x value down
};

// Starts the reading of the block of `count` values at `offset` whose grid has
// npt points from *first to *last. When *first > *last the first npt values are
// handed out in reverse order, "Reversing order of data." is written to the
// reader's notes stream and *first and *last are exchanged. The points handed out: npt when
// 1 <= npt < count (values past the grid's last point belong to no wavenumber),
// else count. 0 when the block can be read so; 1, with nothing printed, when it
// does not lie inside the file or is descending with npt outside 1 .. count.
int opus_spectrum_begin(opus_spectrum_stream* s, opus_file* fp, double* first, double* last,
                        int32_t count, int32_t offset, int32_t npt, double scale, int swap);
// The next up to `room` values into `out`, read through `raw` (room for `room`
// values as well), each widened to double, multiplied by the scale factor and
// rounded back to single precision. The number of values given, 0 after the
// last one, or -1 when the file cannot be read.
int32_t opus_spectrum_next(opus_spectrum_stream* s, float* raw, float* out, int32_t room);
// The whole grid at once, through the same reader: the points opus_spectrum_begin
// gives into `values` (room for count values; what lies past those points is left
// as it was). 0 when all were read; 1 when the reading cannot begin or a read fails.
int opus_read_spectrum(opus_file* fp, double* first, double* last, int32_t count, int32_t offset,
                       int32_t npt, double scale, float* values, int swap);

// Whether `count` 4-byte values from `offset` lie inside the file: the check a
// directory entry passes before it sizes an allocation or a read.
bool opus_block_fits(opus_file* fp, int32_t offset, int32_t count);

// Reverses the n bytes at `value` in place (n of 2, 4 or 8; below 2 nothing).
void swapem(void* value, int n);

// Opens `path` as opus_init does; when it cannot, says so on `listing` (none
// when null) with the system's reason on the next line ("fopen call: ...") and
// returns 0, errno still saying why. Every job opens its OPUS file through it.
int opus_open_listing(opus_file** fp, const char* path, std::FILE* listing);
// A listing of the file at `path`: opened through opus_open_listing (1 when it
// cannot be), its notes to job_err(), listed by `list`, closed; list's result.
using opus_listing_fn = int (*)(opus_file* fp, const char* path, int swap);
int opus_list_path(const char* path, int swap, opus_listing_fn list);

// After a reason that says a file gives no directory or no acquisition block in
// the byte order `swap` gives: a line that says so when the file is a
// well-formed OPUS file of the other order (its first word read in that order
// is opus_magic, and its entry 0 and count read there); else nothing. On `out`,
// none when null.
void opus_say_other_order(opus_file* fp, const char* path, int swap, std::FILE* out);

// Job results of the listings besides 0 (done) and 1 (cannot open): the file
// has no OPUS directory that can be read, or one cut short (-B, -L, -P), or a
// block of it could not be dumped to its end (-L) or ends past the end of the
// file (-B, -L).
inline constexpr int opus_no_directory = 2;
// A job's result that stops the run after its file, the run then ending with
// status 1: a listing's result word that cannot be written, a -P file that cannot
// be opened, a -M input, log or window file that cannot be opened or written.
inline constexpr int job_stops_run = -1;
inline constexpr int opus_unreadable_block = 3;

// The listings' reason for a file without entry 0 or a count in the order
// `swap` gives, with the byte-order hint; gives opus_no_directory.
int opus_list_no_directory(opus_file* fp, const char* path, int swap);
// The listings' line for a directory whose file ends after `entries` entries
// (entry 0 counted) of the `count` it says it holds.
void opus_say_cut_short(const char* path, int64_t entries, int32_t count);

// A directory entry whose block ends past the end of the file: an incomplete
// write that stopped inside a block. The extent of an entry (its offset and its
// length in 4-byte words) against the file's size in bytes: true when the block
// ends beyond it; a size below 0 (a pipe) checks nothing.
bool opus_entry_past_end(int64_t size, int32_t offset, int32_t length);
// The line for such an entry, numbered as -B numbers it (entry 0 is 1), with its
// offset, its length in bytes and the file's size, on standard error.
void opus_say_past_end(const char* path, int64_t number, int32_t type, int32_t offset,
                       int32_t length, int64_t size);
// After a listing: walks the directory of `fp` again (entry 0, then entries 1
// to count - 1 as far as they can be read) and says each entry past the end of
// the file. The count of such entries.
int64_t opus_check_extents(opus_file* fp, const char* path, int swap);

// The -B job: lists the directory of `path`, read in the order `swap` gives.
// 1 when it cannot be opened, 2 when its entry 0 or count cannot be read or the
// file ends inside the directory (listed up to there), 3 when an entry's block
// ends past the end of the file, else 0. The reader's notes go to job_err().
int opus_listBlocks(const char* path, int swap);
// The same of the file opened as `fp`, which it leaves open.
int opus_list_blocks(opus_file* fp, const char* path, int swap);

// ---- Block type codes (blocktypes.cpp) ----------------------------------------

// Prints one "      %s\n" description line per described field of `code` on
// standard output; sets *is_data to 1 for data blocks, 0 for parameter lists.
void block_info(int32_t code, int* is_data);
// The same lines on `out`.
void block_info_to(std::FILE* out, int32_t code, int* is_data);
// The texts of those lines, one per described field in field order, into `texts`
// (static texts); gives how many there are and sets *is_data as block_info does.
inline constexpr int block_description_room = 6; // one per field of the code
int block_description(int32_t code, const char* texts[block_description_room], int* is_data);
// Whether the block of `code` holds a parameter list that the -L dump and the -J
// lines walk item by item; `is_data` is block_info's flag for the code.
bool block_holds_items(int32_t code, int is_data);

// ---- Parameter items and lists (params.cpp) -------------------------------------

inline constexpr int32_t item_int32 = 0;
inline constexpr int32_t item_real64 = 1;
inline constexpr int32_t item_string = 2;
inline constexpr int32_t item_enum = 3;
inline constexpr int32_t item_enum_char = 4;
inline constexpr int32_t item_end = 11822; // 0x2E2E, two '.' characters

// One item of a parameter list. `text` (types 2 and 3) is owned by the list and
// always zero-terminated; the other value slots are unset for other types.
struct param_item {
    char name[4];
    int32_t type;
    int32_t length; // in 16-bit words, as the header gives it
    int32_t int_value;
    double real_value;
    char* text;
    param_item* next;
};

// `name` receives the item name as a text of at most 4 characters (5 bytes).
int read_next_item(opus_file* fp, char* name, int32_t* type, int32_t* length, int swap);
int read_first_item(opus_file* fp, int32_t offset, char* name, int32_t* type, int32_t* length,
                    int swap);
int read_string(opus_file* fp, int32_t n, char* buffer);
int read_int32(opus_file* fp, int32_t* value, int swap);
int read_real64(opus_file* fp, double* value, int swap);

// Reads block `type` into a list the caller releases with param_block_done.
// On failure the list is empty and *why says why.
int param_block_init(param_item** list, opus_file* fp, int32_t type, int swap, opus_failure* why);
// The item walk, the one the list reader and the -L dump take: the items of the
// `length_bytes` bytes of block `type` at `offset`, in file order up to END.
// param_walk_header reads the next header into *item (its value slots zero):
// 1, 0 at the end of the walk, -1 when it cannot be read. param_walk_value reads
// its value into *item (a text into a buffer the caller frees with std::free),
// writing the notes on an item of an unknown type to the reader's notes stream:
// 1 read or nothing to read, 0 not read (it does not fit its block or the file
// ends, or its length is negative), -1 no memory for its text. param_walk_step
// then takes the walk past the item, 8 + 2 × length bytes from its header
// whatever its value read: 0 when the walk fails on it (a value not read, but for
// END's). Every failure leaves its reason in *why, the record param_walk_begin
// was given.
struct param_walk {
    opus_file* fp;
    int32_t block;
    int32_t offset;
    int32_t remaining; // bytes of the block not yet walked
    int64_t at;        // the header of the item last read, then of the next
    int swap;
    bool ended; // END was read
    opus_failure* why;
};
void param_walk_begin(param_walk* w, opus_file* fp, int32_t type, int32_t length_bytes,
                      int32_t offset, int swap, opus_failure* why);
int param_walk_header(param_walk* w, param_item* item);
int param_walk_value(param_walk* w, param_item* item);
int param_walk_step(param_walk* w, const param_item* item, int value_ok);

// The walk param_block_init makes once it has found its block: the items of the
// `length_bytes` bytes at `offset`, in file order up to END, into *list (`type`
// names the block in messages). 1 when read to its end; 0 on a failure, with
// *why saying why and *list holding the items before the one that failed.
// The caller releases *list with param_block_done either way.
int param_block_read(param_item** list, opus_file* fp, int32_t type, int32_t length_bytes,
                     int32_t offset, int swap, opus_failure* why);
// Copies the first item whose name begins with `name` into *item; its text stays
// owned by the list.
int param_block_find(const param_item* list, const char* name, param_item* item);
void param_block_done(param_item** list);
// Takes DAT (at most 10 characters) and TIM (at most 8) into the two buffers;
// 0, with *why saying which is missing or no text, when it cannot.
int timestamp(const param_item* list, char* date, char* time, opus_failure* why);

// Whether an item's name (a text in a buffer of at least 4 bytes, zero-padded as
// read_next_item leaves it) is exactly "END", the item that closes a block.
bool param_is_end(const char* name);

// Shared by the list reader and the -L dump. A text buffer for an item of
// `length` words: 2 × length zeroed bytes and a zero behind them (std::free).
char* param_text_new(int32_t length);
// Reads the 2 × length bytes of a text value; a value that cannot be read whole
// leaves the text empty.
int param_text_read(opus_file* fp, int32_t length, char* text);
// Whether the value of an item fits in the `remaining` bytes of its block,
// header included. Only types 0 to 4 carry a value, so every other type fits.
// The END item is exempt: its value is read from the file wherever it lies, and
// failing to read it is no error.
bool param_value_fits(const char* name, int32_t type, int32_t length, int32_t remaining);

// ---- Parameter records (records.cpp) --------------------------------------------
// Code fields hold up to 4 characters without a terminator; text fields hold a
// zero-terminated text of at most 254 characters.

inline constexpr int text_field = 255;

struct aq_params {
    char SGN[4];
    char RGN[4];
    int32_t GSW;
    char GSG[text_field];
    int32_t NSS;
    double HFW;
    double LFW;
    double RES;
};

struct ft_params {
    char APF[4];
    double HFQ;
    double LFQ;
    char PHZ[4];
    double PHR;
    char ZFF[4];
};

struct optic_params {
    char APT[text_field];
    char BMS[text_field];
    char DTC[text_field];
    char OPF[text_field];
    char PGN[4];
    char SRC[text_field];
    char VEL[4];
    char HPF[4];
    char LPF[4];
};

struct instr_params {
    double HFL;
    double LFL;
    int32_t ASS;
    double DUR;
    bool DUR_read; // the block holds DUR as a REAL64 item: a DUR of 0.0 may be a missing one
    int32_t RSN;
    int32_t PKA;
    int32_t PKL;
    int32_t SSP;
    char INS[text_field];
    double FOC;
    int32_t ABP;
    double LWN;
    char RDY[4];
    int32_t SSM;
    int32_t SGP;
    int32_t SGW;
    int32_t DFC;
    int32_t DFR;
    double HFF;
    double LFF;
    int32_t GFW;
    int32_t GBW;
    int32_t PRA;
    int32_t PRL;
    int32_t ASG;
    int32_t ARS;
};

struct spec_params {
    int32_t DPF;
    int32_t NPT;
    double FXV;
    double LXV;
    double CSF;
    double MXY;
    double MNY;
    char DAT[11];
    char TIM[9];
    char DXU[4];
    double SN1;
    double SN2;
    double SN3;
    double SN4;
    double NF1;
    double NF2;
};

// Each reads its block into its record: 1, or 0 with *why saying why.
int read_AQPAR_block(opus_file* fp, aq_params* aq, int swap, opus_failure* why);
int read_FTPAR_block(opus_file* fp, ft_params* ft, int swap, opus_failure* why);
int read_OPPAR_block(opus_file* fp, optic_params* op, int swap, opus_failure* why);
int read_INPAR_block(opus_file* fp, instr_params* in, int swap, opus_failure* why);
int read_SPPAR_block(opus_file* fp, int32_t type, spec_params* sp, int swap, opus_failure* why);
// read_SPPAR_block that hands the block's list to the caller (who releases it
// with param_block_done), for the whole texts the record keeps only the head of.
int read_SPPAR_list(opus_file* fp, int32_t type, spec_params* sp, param_item** list, int swap,
                    opus_failure* why);

// ---- Parameter dump (dump.cpp) ----------------------------------------------------

// The -L job. 1 when the file cannot be opened, 2 when its entry 0 or count cannot
// be read or the file ends inside the directory (dumped up to there), 3 when a
// block could not be dumped to its end, else 0. The reader's notes go to job_err().
int opus_listParams(const char* path, int swap);
// The same of the file opened as `fp`, which it leaves open.
int opus_list_params(opus_file* fp, const char* path, int swap);
// Prints one block; 1 when printed to its end, 0 on a failure (*why says why).
int param_block_dump(opus_file* fp, int32_t type, int32_t length_bytes, int32_t offset, int swap,
                     opus_failure* why);
