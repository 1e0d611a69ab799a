/*
 * Turns a capture failure into the short text of its log line: a Capture failure that has an error
 * gives that error's name alone, and any other failure gives its kind's name, with the detail in
 * parentheses when there is one.
 */
#include "app/capture/CaptureImage.h"

namespace lumora {

std::string CaptureFailure::description() const
{
    if (kind == Kind::Capture && error) {
        switch (*error) {
        case CaptureError::NoPane:
            return "noPane";
        case CaptureError::NoImage:
            return "noImage";
        case CaptureError::PageNotReady:
            return "pageNotReady";
        }
    }
    // A Capture failure without an error falls through to here and reads "capture".
    std::string name;
    switch (kind) {
    case Kind::Capture:
        name = "capture";
        break;
    case Kind::Unresolved:
        name = "unresolved";
        break;
    case Kind::Snapshot:
        name = "snapshot";
        break;
    case Kind::Script:
        name = "script";
        break;
    case Kind::Underlay:
        name = "underlay";
        break;
    case Kind::TimedOut:
        name = "timedOut";
        break;
    case Kind::Cancelled:
        name = "cancelled";
        break;
    case Kind::Write:
        name = "write";
        break;
    }
    return detail.empty() ? name : name + "(" + detail + ")";
}

}
