/*
 * Holds the out-of-line destructor of the game's painter.
 */
#include "game/G2Painter.h"

G2Painter::~G2Painter() = default;
