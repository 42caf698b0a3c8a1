// The connection record lives with the net objects, which the game and the
// transport library both build.
#pragma once

#include "net/NetClientParams.h"
