// Everything utils.h offers, and numbers and text and the mesh file formats:
// the doors of core/text/ and core/formats/.
#ifndef TARVO_INOUT_H
#define TARVO_INOUT_H

#include "formats.h"
#include "text.h"
#include "utils.h"

#endif
