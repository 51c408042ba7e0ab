// The one way out for the library's messages: to the host's message handler when one is set
// (SetMessageHandlerDx), else to a message box.
#pragma once

#include "OrvoSoundDx.h"

namespace orvo {

// Shows message `number` (messages::Number) with its own text and caption, on the calling
// thread, at the point of the call and with the caller's locks still held: the handler gets
// it when one is set, else MessageBoxA with no owner and MB_OK. Returns once the handler has
// returned or the box has been closed.
void ShowMessage(int number);

// Sets the handler and its context as one pair; a null handler brings the boxes back. Safe
// beside ShowMessage on other threads: a message reaches either the old pair or the new one.
void SetMessageHandler(OrvoSoundDxMessageHandler handler, void *context);

} // namespace orvo
