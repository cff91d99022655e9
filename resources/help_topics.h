// Help texts by help context. There is no help file on this platform: the
// Help command shows the text of its context in a message box.
#pragma once

// The string id of the help for context, or 0 when there is none.
unsigned FindHelpTopic(unsigned long context);
