#include "app/helper_app.h"

// The setup dialog arrives with the user-interface work; until then setup
// mode ends without showing anything.
void CHelperApp::RunSetup(CString& /*launchDir*/) {}
