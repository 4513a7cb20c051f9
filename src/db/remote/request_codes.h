// The remote protocol's request codes and the names traces show for
// requests and reply statuses.
#pragma once

#include <cstdint>
#include <string>

namespace db {

// The requests the session level and the query road use; the other codes
// are known by name only (RequestName).
enum RequestCode : std::uint16_t {
    REQUEST_CONNECTPARAMS = 0,
    REQUEST_PING = 1,
    REQUEST_RECONNECT = 10,
    REQUEST_LOGIN = 20,
    REQUEST_LOGOUT = 30,
    REQUEST_SESSIONPARAMS = 40,
    REQUEST_OPENDATADIR = 60,
    REQUEST_CLOSEDATADIR = 70,
    REQUEST_ADDPASSWORD = 80,
    REQUEST_DELPASSWORD = 90,
    REQUEST_DELALLPASSWORDS = 100,
    REQUEST_CLOSECURSOR = 160,
    REQUEST_FREECURSOR = 170,
    REQUEST_SETTOBEGIN = 190,
    REQUEST_GETCURRECORD = 230,
    REQUEST_GETNEXTRECORD = 250,
    REQUEST_CALLBACKRESPONSE = 780,
    REQUEST_CREATESTMT = 790,
    REQUEST_PREPARESTMT = 800,
    REQUEST_EXECUTESTMT = 810,
    REQUEST_FREESTMT = 820,
};

// "REQUEST_LOGIN" for 20; empty for a code that names no request.
std::string RequestName(std::uint16_t code);
// The number of codes RequestName knows.
std::size_t RequestCodeCount();
// "TABULA_NONE" for 0, the engine error's constant name otherwise (empty for
// a code without one).
std::string StatusName(std::uint16_t status);

}  // namespace db
