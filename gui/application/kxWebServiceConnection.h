#pragma once

// Fills the web-service hooks, the first-run dialog factory and the online
// help-topic lookup. Called by the application object before its
// self-registration check; an explicit call keeps the linker from dropping
// the web client out of the static library.
void kxConnectWebService();
