// The format of standard input for tarvoclip, from its first record.
//
// The read buffer is the window: recognise_input looks at the bytes buffered
// from the start of the stream, which stay in the buffer for get_tri to read
// from the start.  Only when the whole buffer holds no record (a stream that
// begins with a megabyte of comments) are its lines passed over to look
// further, memory staying that of the buffer.  (Those lines are then not
// read as triangles: a line of nine words that begins with a number, no
// RAW record, would be one of tarvoclip's RAW triangle lines.)
#include <cstdio>

#include "trimutil.h"

int stream_format_of(text_file* in) {
  bool at_start = true;
  for (;;) {
    size_t n = fill_text_file(in);
    if (in->failed) read_error_exit(STANDARD_INPUT);
    unsigned long long total = in->at_end ? n : UNKNOWN_SIZE;
    if (at_start && in->size >= 0) total = static_cast<unsigned long long>(in->size);
    bool cut = !in->at_end;  // fill_text_file stops short only at the end
    recognition r = settle_stl_forms(recognise_input(in->buf + in->pos, n, total, at_start, cut));
    switch (r.kind) {
      case INPUT_RAW:
        return FORMAT_RAW;
      case INPUT_TIN:
        return FORMAT_TIN;
      case INPUT_RADIANCE:
        return FORMAT_RAD;
      case INPUT_MORE:
        // A full window always moves on; should one not, it is no format.
        if (r.skip == 0 && !r.skip_line) unrecognised_input_exit({INPUT_UNKNOWN, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false});
        in->pos += r.skip;
        if (r.skip_line) skip_line(in);
        at_start = false;
        break;
      case INPUT_EMPTY:
      case INPUT_UNKNOWN:
      case INPUT_AMBIGUOUS:
        unrecognised_input_exit(r);
      default:
        std::fprintf(stderr, "Standard input is %s, which is not a supported input file format for tarvoclip\n",
                     input_kind_name(r.kind));
        std::fprintf(stderr, "Supported input file formats are: .raw, .tin, and .rad\n");
        end_program(STATUS_ERROR);
    }
  }
}
