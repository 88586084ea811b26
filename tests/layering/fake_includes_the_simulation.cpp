// A canary of the layering check of the tests: a fake of a seam that
// includes the simulated Mac's implementation of it.
#include "fakes/fake_audio.h"
#include "platform/audio.h"
#include "platform/sim/audio/audio.h"
