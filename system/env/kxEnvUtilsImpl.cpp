/*
 * Defines the defaulted destructor of kxEnvUtilsImpl outside its class definition.
 */
#include "kxEnvUtilsImpl.h"

kxEnvUtilsImpl::~kxEnvUtilsImpl() = default;
