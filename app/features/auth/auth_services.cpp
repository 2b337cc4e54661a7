#include "features/auth/auth_flow.h"

AuthServices AuthServices::of(AppState *) { return {}; }
