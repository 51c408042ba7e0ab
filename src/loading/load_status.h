// What a stage of a load gives back: success, or a failure with the number of the message
// that tells the host why (0: a failure that shows nothing). The stages only report; the
// load's edge shows the message, once.
#pragma once

#include "platform/platform.h"

namespace orvo::loading {

class LoadStatus {
public:
    static LoadStatus Ok() { return LoadStatus(true, 0); }
    static LoadStatus Failed(int message) { return LoadStatus(false, message); }
    bool ok() const { return ok_; }
    int message() const { return message_; }

private:
    LoadStatus(bool ok, int message) : ok_(ok), message_(message) {}
    bool ok_;
    int message_;
};

// The edge of a load: shows the failure's message, if it has one, and gives E_FAIL.
HRESULT ReportFailure(const LoadStatus &status);

} // namespace orvo::loading
