// The system services the window relies on, for callers that use several of them: one
// header per concern (clock, yielding, message boxes, the user, the program, the screen).
// Each service that a test cannot control from outside has a seam for tests.
#pragma once

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/user.h"
#include "platform/yield.h"
