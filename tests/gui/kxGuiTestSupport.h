#pragma once

#include "kxQtEventWait.h"

class kxVoximaFileConverterApplicationQt;

// The application object the test program runs under.
kxVoximaFileConverterApplicationQt& kxTestApplication();

