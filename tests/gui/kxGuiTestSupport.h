#pragma once

#include "kxQtEventWait.h"
#include "kxQtModalAnswer.h"

class kxVoximaFileConverterApplicationQt;

// The application object the test program runs under.
kxVoximaFileConverterApplicationQt& kxTestApplication();

