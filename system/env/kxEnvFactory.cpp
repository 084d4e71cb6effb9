#include "kxEnvFactory.h"

kxEnvFactory::~kxEnvFactory() = default;
