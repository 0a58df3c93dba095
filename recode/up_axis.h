// tarvorecode's turn between the two usual up axes: +y up (as Blender and
// most modelling tools read and write OBJ) and +z up (as the suite's
// programs take height and up).
#ifndef TARVO_RECODE_UP_AXIS_H
#define TARVO_RECODE_UP_AXIS_H

#include "mesh.h"

enum up_turn {
  UP_KEEP,    // positions and normals as read
  UP_Y_TO_Z,  // (x, y, z) -> (x, -z, y): what was +y up is +z up
  UP_Z_TO_Y,  // (x, y, z) -> (x, z, -y): what was +z up is +y up
};

// Turns every node and every corner normal of the list a quarter turn about
// x (a rotation, so the corner order keeps its outward side).  Each shared
// node is turned once.
void turn_up_axis(tri* list, up_turn turn);

#endif
