/*
 * Defines the interface's virtual destructor, which runs last when an environment is destroyed.
 */
#include "kxEnvImpl.h"

kxEnvImpl::~kxEnvImpl() = default;
