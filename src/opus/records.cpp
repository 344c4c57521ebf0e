// records.cpp: the parameter records the tool keeps, filled from parameter lists.
//
// Each field takes its value only from an item of the kind it needs:
//   kind     width  item type            copied                       default
//   real     8      REAL64               real_value                   0.0
//   integer  4      INT32                int_value                    0
//   code     4      ENUM                 first 4 characters, no zero  4 zeros
//   text     255    STRING / ENUM_CHAR   the text, cut to 254         255 zeros
// A missing item or one of another type leaves the default without a word.
#include <cstring>

#include "opus/opus.h"

// Whether the item was there to take.
static bool take_real(const param_item* list, const char* name, double* field) {
    *field = 0.0;
    param_item item;
    if (!param_block_find(list, name, &item) || item.type != item_real64) return false;
    *field = item.real_value;
    return true;
}

static void take_int(const param_item* list, const char* name, int32_t* field) {
    *field = 0;
    param_item item;
    if (param_block_find(list, name, &item) && item.type == item_int32) *field = item.int_value;
}

// A code of 4 characters fills the field without a terminator; a shorter one has
// zeros behind it. `fallback` is what the field holds when no ENUM item is there.
static void take_code(const param_item* list, const char* name, char* field, const char* fallback) {
    std::memcpy(field, fallback, 4);
    param_item item;
    if (param_block_find(list, name, &item) && item.type == item_enum && item.text != nullptr) {
        std::memset(field, 0, 4);
        std::memcpy(field, item.text, strnlen(item.text, 4));
    }
}

static constexpr char no_code[4] = {0, 0, 0, 0};

// A text longer than the field keeps its first text_field - 1 characters, so the
// field always ends in a zero and its readers can take it as a terminated text.
static void take_text(const param_item* list, const char* name, char* field) {
    std::memset(field, 0, text_field);
    param_item item;
    if (param_block_find(list, name, &item) && item.type == item_string && item.text != nullptr)
        std::strncpy(field, item.text, text_field - 1);
}

int read_AQPAR_block(opus_file* fp, aq_params* aq, int swap, opus_failure* why) {
    param_item* list = nullptr;
    if (!param_block_init(&list, fp, 48, swap, why)) return 0;
    take_code(list, "SGN", aq->SGN, no_code);
    take_code(list, "RGN", aq->RGN, no_code);
    take_int(list, "GSW", &aq->GSW);
    take_text(list, "GSG", aq->GSG);
    take_int(list, "NSS", &aq->NSS);
    take_real(list, "HFW", &aq->HFW);
    take_real(list, "LFW", &aq->LFW);
    take_real(list, "RES", &aq->RES);
    param_block_done(&list);
    return 1;
}

int read_FTPAR_block(opus_file* fp, ft_params* ft, int swap, opus_failure* why) {
    param_item* list = nullptr;
    if (!param_block_init(&list, fp, 64, swap, why)) return 0;
    take_code(list, "APF", ft->APF, no_code);
    take_real(list, "HFQ", &ft->HFQ);
    take_real(list, "LFQ", &ft->LFQ);
    take_code(list, "PHZ", ft->PHZ, no_code);
    take_real(list, "PHR", &ft->PHR);
    take_code(list, "ZFF", ft->ZFF, no_code);
    param_block_done(&list);
    return 1;
}

int read_OPPAR_block(opus_file* fp, optic_params* op, int swap, opus_failure* why) {
    param_item* list = nullptr;
    if (!param_block_init(&list, fp, 96, swap, why)) return 0;
    take_text(list, "APT", op->APT);
    take_text(list, "BMS", op->BMS);
    take_text(list, "DTC", op->DTC);
    take_text(list, "OPF", op->OPF);
    take_code(list, "PGN", op->PGN, no_code);
    take_text(list, "SRC", op->SRC);
    take_code(list, "VEL", op->VEL, no_code);
    take_code(list, "HPF", op->HPF, no_code);
    take_code(list, "LPF", op->LPF, no_code);
    param_block_done(&list);
    return 1;
}

int read_INPAR_block(opus_file* fp, instr_params* in, int swap, opus_failure* why) {
    param_item* list = nullptr;
    if (!param_block_init(&list, fp, 32, swap, why)) return 0;
    take_real(list, "HFL", &in->HFL);
    take_real(list, "LFL", &in->LFL);
    take_int(list, "ASS", &in->ASS);
    in->DUR_read = take_real(list, "DUR", &in->DUR);
    take_int(list, "RSN", &in->RSN);
    take_int(list, "PKA", &in->PKA);
    take_int(list, "PKL", &in->PKL);
    take_int(list, "SSP", &in->SSP);
    take_text(list, "INS", in->INS);
    take_real(list, "FOC", &in->FOC);
    take_int(list, "ABP", &in->ABP);
    take_real(list, "LWN", &in->LWN);
    take_code(list, "RDY", in->RDY, no_code);
    take_int(list, "SSM", &in->SSM);
    take_int(list, "SGP", &in->SGP);
    take_int(list, "SGW", &in->SGW);
    take_int(list, "DFC", &in->DFC);
    take_int(list, "DFR", &in->DFR);
    take_real(list, "HFF", &in->HFF);
    take_real(list, "LFF", &in->LFF);
    take_int(list, "GFW", &in->GFW);
    take_int(list, "GBW", &in->GBW);
    take_int(list, "PRA", &in->PRA);
    take_int(list, "PRL", &in->PRL);
    take_int(list, "ASG", &in->ASG);
    take_int(list, "ARS", &in->ARS);
    param_block_done(&list);
    return 1;
}

static constexpr char blank_code[4] = {' ', ' ', ' ', ' '};

// DAT and TIM start empty, so a block without them never shows an earlier
// file's texts; timestamp writes what it finds. Its failure leaves its message
// in *why but does not fail the read.
int read_SPPAR_block(opus_file* fp, int32_t type, spec_params* sp, int swap, opus_failure* why) {
    param_item* list = nullptr;
    const int ok = read_SPPAR_list(fp, type, sp, &list, swap, why);
    param_block_done(&list);
    return ok;
}

int read_SPPAR_list(opus_file* fp, int32_t type, spec_params* sp, param_item** list, int swap,
                    opus_failure* why) {
    if (!param_block_init(list, fp, type, swap, why)) return 0;
    take_int(*list, "DPF", &sp->DPF);
    take_int(*list, "NPT", &sp->NPT);
    take_real(*list, "FXV", &sp->FXV);
    take_real(*list, "LXV", &sp->LXV);
    take_real(*list, "CSF", &sp->CSF);
    take_real(*list, "MXY", &sp->MXY);
    take_real(*list, "MNY", &sp->MNY);
    take_code(*list, "DXU", sp->DXU, blank_code);
    take_real(*list, "SN1", &sp->SN1);
    take_real(*list, "SN2", &sp->SN2);
    take_real(*list, "SN3", &sp->SN3);
    take_real(*list, "SN4", &sp->SN4);
    take_real(*list, "NF1", &sp->NF1);
    take_real(*list, "NF2", &sp->NF2);
    std::memset(sp->DAT, 0, sizeof sp->DAT);
    std::memset(sp->TIM, 0, sizeof sp->TIM);
    timestamp(*list, sp->DAT, sp->TIM, why);
    return 1;
}
