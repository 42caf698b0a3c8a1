// saltrun: the game program.
#include "game/G2App.h"

namespace {

PimAppRegistration registration([]() -> PimApp* { return new G2App; });

}  // namespace
