/*
 * Maps the setup dialog's help context to its help text, else 0.
 */
#include "resources/help_topics.h"

#include "resources/resource_ids.h"

unsigned FindHelpTopic(unsigned long context) {
    if (context == HID_BASE_RESOURCE + IDD_SETUP_DIALOG) {
        return IDS_SETUP_HELP;
    }
    return 0;
}
