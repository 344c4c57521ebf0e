// job_streams.cpp: where a job's bytes go. Every job, and every reader that
// prints, writes its standard output to job_out() and its standard error to
// job_err(): the process's own streams, unless the run has given the thread
// streams of its own (a run of several files at once keeps each file's bytes
// there until they can be written in the order of the names).
#include "opus/opus.h"

static thread_local std::FILE* job_out_stream = nullptr;
static thread_local std::FILE* job_err_stream = nullptr;

std::FILE* job_out() {
    return job_out_stream != nullptr ? job_out_stream : stdout;
}

std::FILE* job_err() {
    return job_err_stream != nullptr ? job_err_stream : stderr;
}

void job_streams_set(std::FILE* out, std::FILE* err) {
    job_out_stream = out;
    job_err_stream = err;
}
