/*
 * Builds the named seed inputs of the two remote targets from messages encoded with the codec's
 * own parameter writer and message builder. The reply helpers make what a server answers to each
 * step of a session, and Session chains them in request order. The request helpers make the
 * client's side, and RequestSession chains those. Every message is a piece under a code, and
 * WriteScript joins lists of pieces into one input. The reconnect seeds hand it several lists, the
 * parts before and after a lost connection. Variants insert, replace or split pieces by index, so
 * they depend on the order Session builds.
 */
#include "remote_seeds.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "db/client/data_engine.h"
#include "db/engine/engine_error.h"
#include "db/engine/field_definition.h"
#include "db/engine/field_text.h"
#include "db/engine/record_image.h"
#include "db/engine/sql_result_cursor.h"
#include "db/remote/message.h"
#include "db/remote/request_codes.h"
#include "remote_script.h"

namespace fuzz {
namespace {

using Pieces = std::vector<std::string>;

// Wraps the writer's payload under a code: 0 for a successful reply, a request code for a request,
// or a status for an error reply.
std::string Piece(std::uint16_t code, const db::ParamWriter& w) { return WritePiece(code, w.Payload()); }

// The session's first message, as the client sends it.
constexpr std::uint32_t kSession = 4711;

// ---------------------------------------------------------------------------
// Replies

void AddState(db::ParamWriter& w, std::uint32_t position, std::uint32_t count, bool beforeFirst, bool afterLast) {
    // Every reply that carries a cursor state goes through here: the prepare, the execute, each
    // row group and the answer to returning to the start. That keeps their layouts alike. Position
    // and count each go in twice.
    for (std::uint32_t v : {position, position, count, count, 0u}) w.AddU32(v);
    w.AddDouble(46000.5);
    w.AddU32(count);
    w.Add(nullptr, 0);
    w.AddBool(beforeFirst);
    w.AddBool(afterLast);
}

// Aborts when "String" is no known type name, since every reply seed rests on these two
// definitions. Row reads the slot offsets after the LayoutFields step below.
db::FieldList ResultFields() {
    db::FieldList fields;
    std::uint8_t type = 0, subtype = 0;
    if (!db::FieldTypeFromName("String", type, subtype)) std::abort();
    for (const char* name : {"KLANTNUMMER", "BTWNUMMER"}) {
        db::TFieldDefinition f;
        f.SetName(name);
        f.SetType(type);
        f.SetSubtype(subtype);
        f.SetDeclaredSize(20);
        fields.push_back(f);
    }
    db::LayoutFields(fields, "WINKEL");
    return fields;
}

db::Bytes Row(const db::FieldList& fields, const std::string& a, const std::string& b) {
    std::size_t length = 0;
    // The buffer is as long as the furthest field reaches: its slot offset (a negative one counted
    // as 0) plus one plus its data width. For example, offsets 0 and 21 with width 20 give max(21,
    // 42) = 42 bytes.
    for (const db::TFieldDefinition& f : fields)
        length = std::max(length, static_cast<std::size_t>(std::max(0, f.SlotOffset()) + 1 + db::SlotDataWidth(f)));
    db::Bytes row(length, 0);
    // Assumes exactly the two fields ResultFields makes, in its order; each value is converted
    // from text by its own field's definition.
    db::SetField(fields[0], row.data(), db::FieldValueFromText(fields[0], a));
    db::SetField(fields[1], row.data(), db::FieldValueFromText(fields[1], b));
    return row;
}

// The answer to the connect request; the session number written here is the one the request side's
// reconnect leaves to the harness to fill in.
std::string ConnectReply() {
    db::ParamWriter w;
    w.AddU32(kSession);
    w.AddI64(db::kProtocolVersion);
    w.AddU32(db::kProtocolBuild);
    w.Add(db::kServerIdentification, sizeof db::kServerIdentification - 1);
    return Piece(0, w);
}

// With a nonzero code it serves as a bare request too, as REQUEST_LOGOUT and REQUEST_PING are
// sent.
std::string Empty(std::uint16_t status = 0) { return WritePiece(status, {}); }

// Session uses the flagged form, handle 1, for the database open and the plain form, handle 2, for
// the statement; these are the handles the requests later name.
std::string Handle(std::uint32_t handle, bool withFlag = false) {
    db::ParamWriter w;
    w.AddU32(handle);
    if (withFlag) w.AddU8(0);
    return Piece(0, w);
}

// The 3 written below is the cursor handle that NextRows, REQUEST_SETTOBEGIN and
// REQUEST_CLOSECURSOR send. The owned flag goes out here and, in Session, also decides whether two
// extra empty replies follow.
std::string PrepareReply(const db::FieldList& fields, bool owned) {
    db::ParamWriter w;
    w.AddU8(1);
    w.AddU8(0);
    w.AddU8(0);
    w.AddU8(0);
    w.AddU32(0);
    w.AddU32(3);
    w.AddText("WINKEL");
    w.AddU8(0);
    w.AddU8(0);
    w.AddBool(owned);
    w.AddU8(0);
    AddState(w, 0, 2, true, false);
    w.AddU8(0);
    w.AddU16(static_cast<std::uint16_t>(fields.size()));
    // Each definition goes in as its raw fixed-size image after the 16-bit count, so the reader
    // gets exactly what LayoutFields produced.
    for (const db::TFieldDefinition& f : fields) w.Add(f.Data(), db::kFieldDefinitionSize);
    return Piece(0, w);
}

// With plan, the plan text is preceded by its length; the state after it is the same one the
// prepare reply gives.
std::string ExecuteReply(bool plan) {
    db::ParamWriter w;
    w.AddDouble(0.015);
    w.AddI32(2);
    if (plan) {
        const std::string text = "WINKEL: full scan";
        w.AddU32(static_cast<std::uint32_t>(text.size()));
        w.AddText(text);
    }
    AddState(w, 0, 2, true, false);
    return Piece(0, w);
}

// Rows 1 and 2 take entries 0 and 1 of the table. Any row above 2, in practice 3, is the end:
// TABULA_EOF as its status, the after-last flag set and an empty record in place of row bytes.
void AddGroup(db::ParamWriter& w, const db::FieldList& fields, int row) {
    static const char* const kRows[][2] = {{"000123", "NL001234567B01"}, {"000124", "BE0123456789"}};
    const bool end = row > 2;
    w.AddU16(end ? db::TABULA_EOF : 0);
    AddState(w, static_cast<std::uint32_t>(row), 2, false, end);
    if (end)
        w.Add(nullptr, 0);
    else
        w.AddBytes(Row(fields, kRows[row - 1][0], kRows[row - 1][1]));
}

// The two rows and the end: in one reply (read-ahead) or one per reply.
Pieces Rows(const db::FieldList& fields, bool readAhead) {
    // Without read-ahead each group becomes its own piece, three in all. Clear keeps a piece from
    // repeating earlier groups. With read-ahead the three groups pile up in one writer and become
    // a single piece.
    Pieces pieces;
    db::ParamWriter w;
    for (int row = 1; row <= 3; ++row) {
        AddGroup(w, fields, row);
        if (!readAhead) {
            pieces.push_back(Piece(0, w));
            w.Clear();
        }
    }
    if (readAhead) pieces.push_back(Piece(0, w));
    return pieces;
}

std::string Callback(std::uint16_t kind) {
    db::ParamWriter w;
    w.AddU16(kind);
    if (kind == 7) w.AddText("Bezig");
    w.AddU16(40);
    if (kind == 7) w.AddU32(0);
    return Piece(db::TABULA_REMOTECALLBACK, w);
}

std::string ErrorReply(std::uint16_t status) {
    db::ParamWriter w;
    for (const char* text : {"wizusr", "Fuzz", "WINKEL", "SALDO", "", "Fout in de query", "", ""}) w.AddText(text);
    w.AddI32(1);
    w.AddI32(8);
    return Piece(status, w);
}

// A whole session: connect, login, session parameters, open, statement,
// prepare, execute, the rows, back to the start, the rows, free, logout.
Pieces Session(bool plan, bool owned, bool readAhead = false) {
    // Indexes the seeds rely on: 0 connect, 1 login, 2 session parameters, 3 open, 4 create
    // statement, 5 prepare, 6 execute, then the row pieces.
    const db::FieldList fields = ResultFields();
    Pieces p = {ConnectReply(), Empty(), Empty(), Handle(1, true), Handle(2), PrepareReply(fields, owned),
                ExecuteReply(plan)};
    // The same row pieces serve twice, after the execute and again after the state that answers
    // the return to the start.
    const Pieces rows = Rows(fields, readAhead);
    p.insert(p.end(), rows.begin(), rows.end());
    db::ParamWriter state;
    AddState(state, 0, 2, true, false);
    p.push_back(Piece(0, state));
    p.insert(p.end(), rows.begin(), rows.end());
    // Sessions that are not owned get two more empty replies before the closing two.
    if (!owned) {
        p.push_back(Empty());
        p.push_back(Empty());
    }
    p.push_back(Empty());
    p.push_back(Empty());
    return p;
}

// Each piece of the plain owned session is rebuilt as a whole wire message with default codec
// settings. The messages go to WriteScript as the one list of the 0x01 script.
std::string RawSession() {
    std::vector<std::string> raw;
    for (const std::string& piece : Session(false, true)) {
        const ScriptMessage m = ReadPiece(piece);
        const db::Bytes built = db::BuildMessage(m.Code, m.Payload, db::CodecSettings{}, nullptr).Message;
        raw.emplace_back(built.begin(), built.end());
    }
    return WriteScript(0x01, {raw});
}

// ---------------------------------------------------------------------------
// Requests

std::string Connect(bool encryption) {
    // The same host text and number go in Reconnect, so both requests describe the same client.
    db::ParamWriter w;
    w.AddI64(db::kProtocolVersion);
    w.AddBool(encryption);
    w.AddText("FUZZHOST4242");
    w.AddU32(77);
    return Piece(db::REQUEST_CONNECTPARAMS, w);
}

// received is compared to the replies the server counted. RemoteRequestSeeds sends 4, after which
// the prepare comes again, and 5, after which the execute follows at once.
std::string Reconnect(bool encryption, std::uint32_t received) {
    db::ParamWriter w;
    w.AddI64(db::kProtocolVersion);
    w.AddU32(0);  // the harness puts in the session handed out
    w.AddBool(encryption);
    w.AddText("FUZZHOST4242");
    w.AddU32(77);
    w.AddU32(received);
    return Piece(db::REQUEST_RECONNECT, w);
}

// The credential block in plain: the harness enciphers it as a client does.
std::string Login(const std::string& user, const std::string& password) {
    // The block is a length byte and the user name, then a length byte and the password; each
    // length keeps only the low 8 bits of the size.
    db::Bytes block;
    block.push_back(static_cast<std::uint8_t>(user.size()));
    block.insert(block.end(), user.begin(), user.end());
    block.push_back(static_cast<std::uint8_t>(password.size()));
    block.insert(block.end(), password.begin(), password.end());
    // Zero-padded to a multiple of 8. For example, a 6-byte user and a 7-byte password give
    // 1+6+1+7 = 15, and (15+7)/8*8 = 16. A size already a multiple of 8 stays as it is.
    block.resize((block.size() + 7) / 8 * 8, 0);
    db::ParamWriter w;
    w.AddU32(static_cast<std::uint32_t>(block.size()));
    w.AddBytes(block);
    return Piece(db::REQUEST_LOGIN, w);
}

std::string SessionParams() {
    db::ParamWriter w;
    w.AddBool(false);
    w.AddBool(true);
    w.AddU8(3);
    w.AddU16(100);
    w.AddU8(1);
    w.AddU16(20);
    return Piece(db::REQUEST_SESSIONPARAMS, w);
}

// Requests that carry only a handle: 1 for the open database, 2 for the statement and 3 for the
// cursor, matching the handles the reply seeds hand out.
std::string WithHandle(std::uint16_t code, std::uint32_t handle) {
    db::ParamWriter w;
    w.AddU32(handle);
    return Piece(code, w);
}

std::string OpenDatabase() {
    db::ParamWriter w;
    w.AddText("fuzz");
    w.AddBool(true);
    return Piece(db::REQUEST_OPENDATADIR, w);
}

// Statement handle 2, then the SQL's length and text; the flag and numbers after it are the same
// in every seed.
std::string Prepare(const std::string& sql) {
    db::ParamWriter w;
    w.AddU32(2);
    w.AddU32(static_cast<std::uint32_t>(sql.size()));
    w.AddText(sql);
    w.AddBool(false);
    w.AddI32(-1);
    w.AddI32(1);
    w.AddI32(1);
    return Piece(db::REQUEST_PREPARESTMT, w);
}

std::string Execute(bool plan) {
    db::ParamWriter w;
    w.AddU32(2);
    w.AddU16(0);
    w.AddBool(plan);
    for (int i = 0; i < 3; ++i) w.AddU8(0);
    return Piece(db::REQUEST_EXECUTESTMT, w);
}

// Always for cursor 3. RequestSession fetches first from before the first row with a read-ahead of
// 2, then the current row with 1, then onward with 5.
std::string NextRows(std::uint16_t code, bool beforeFirst, std::uint32_t readAhead) {
    db::ParamWriter w;
    w.AddU32(3);
    w.Add(nullptr, 0);
    w.AddBool(beforeFirst);
    w.AddBool(false);
    w.AddU32(readAhead);
    return Piece(code, w);
}

// Five requests; the reconnect seeds append to this list, so its length sets where the connection
// is cut.
Pieces Opening(bool encryption) {
    return {Connect(encryption), Login("wizusr", "marlowe"), SessionParams(), OpenDatabase(),
            WithHandle(db::REQUEST_CREATESTMT, 1)};
}

Pieces RequestSession(const std::string& sql, bool encryption, bool plan) {
    Pieces p = Opening(encryption);
    for (const std::string& piece :
         {Prepare(sql), Execute(plan), NextRows(db::REQUEST_GETNEXTRECORD, true, 2),
          NextRows(db::REQUEST_GETCURRECORD, false, 1), NextRows(db::REQUEST_GETNEXTRECORD, false, 5),
          WithHandle(db::REQUEST_SETTOBEGIN, 3), WithHandle(db::REQUEST_CLOSECURSOR, 3),
          WithHandle(db::REQUEST_FREESTMT, 2), WithHandle(db::REQUEST_CLOSEDATADIR, 1), Empty(db::REQUEST_LOGOUT)})
        p.push_back(piece);
    return p;
}

}  // namespace

// The keys become the file names under the target's seed directory.
std::map<std::string, std::string> RemoteReplySeeds() {
    const db::FieldList fields = ResultFields();
    std::map<std::string, std::string> seeds;
    seeds["session"] = WriteScript(0x00, {Session(false, true)});
    seeds["compressed"] = WriteScript(0x04, {Session(false, true)});
    seeds["enciphered"] = WriteScript(0x0e, {Session(false, false)});
    seeds["plan-read-ahead"] = WriteScript(0x50, {Session(true, true, true)});
    seeds["raw"] = RawSession();
    // a refused login, given again by the login event
    Pieces retry = Session(false, true);
    // Inserted before the normal login reply, so the first login is refused and the next one
    // succeeds.
    retry.insert(retry.begin() + 1, ErrorReply(db::TABULA_REMOTEINVLOGIN));
    seeds["login-retry"] = WriteScript(0x80, {retry});
    // progress questions while the execution runs
    Pieces callbacks = Session(false, true);
    // Inserted at 6, just before the execute reply, so both callbacks arrive while the execution
    // is pending. Kind 7 also carries a text and an extra number.
    callbacks.insert(callbacks.begin() + 6, {Callback(0), Callback(7)});
    seeds["callbacks"] = WriteScript(0x20, {callbacks});
    // an engine error for the prepare
    Pieces failed = Session(false, true);
    // Index 5 is the prepare reply; the pieces after it stay as in a normal session.
    failed[5] = ErrorReply(db::TABULA_SQLPARSE);
    seeds["error"] = WriteScript(0x00, {failed});
    // the connection lost after opening the database, then taken up again
    Pieces whole = Session(false, true);
    // first holds the replies up to the open. The second part starts with an empty reply, then
    // continues from create statement. The renew seed reuses first, then gives a lost-session
    // error, then a fresh connect and login leading straight to create statement and prepare.
    const Pieces first(whole.begin(), whole.begin() + 4);
    Pieces second = {Empty()};
    second.insert(second.end(), whole.begin() + 4, whole.end());
    seeds["reconnect"] = WriteScript(0x00, {first, second});
    // the server forgot the session: a new one, with the login again
    seeds["renew"] = WriteScript(0x00, {first, {ErrorReply(db::TABULA_REMOTECOMMLOST)},
                                        {ConnectReply(), Empty(), Empty(), Handle(2), PrepareReply(fields, true)}});
    return seeds;
}

// Apart from the raw and reconnect seeds, all use RequestSession and differ only in SQL text,
// encryption flag and plan flag.
std::map<std::string, std::string> RemoteRequestSeeds() {
    std::map<std::string, std::string> seeds;
    const std::string customers = "SELECT KLANTNUMMER, BTWNUMMER FROM WINKEL";
    seeds["session"] = WriteScript(0x00, {RequestSession(customers, false, false)});
    seeds["compressed"] = WriteScript(0x04, {RequestSession(customers, false, true)});
    seeds["enciphered"] = WriteScript(0x0e, {RequestSession(customers, true, false)});
    seeds["wide"] =
        WriteScript(0x00, {RequestSession("SELECT DISTINCT SALDO AS S, SINDS, OPMERKING, NR FROM WINKEL", false, true)});
    seeds["join"] = WriteScript(
        0x00, {RequestSession("SELECT W.KLANTNUMMER, V.SALDO AS S FROM WINKEL W, \"WINKEL\" V", false, false)});
    seeds["update"] = WriteScript(0x00, {RequestSession("UPDATE WINKEL SET SALDO = 1", false, false)});
    seeds["path"] = WriteScript(0x00, {RequestSession("SELECT * FROM \"../x/WINKEL\"", false, false)});
    // a connection's bytes as they go over the wire (the credentials
    // enciphered as a client does)
    std::string raw;
    // Only the login request's credential block is enciphered, in place, before its message is
    // built; every other request goes out as written.
    db::MessageCipher cipher(db::DefaultEncryptionPassword);
    for (const std::string& piece : RequestSession(customers, false, false)) {
        ScriptMessage m = ReadPiece(piece);
        if (m.Code == db::REQUEST_LOGIN) cipher.Encipher(m.Payload.data() + 12, m.Payload.size() - 12);
        const db::Bytes built = db::BuildMessage(m.Code, m.Payload, db::CodecSettings{}, nullptr).Message;
        raw.append(built.begin(), built.end());
    }
    seeds["raw"] = WriteScript(0x01, {{raw}});
    // the connection lost after the prepare; the reconnection lost its reply
    // (five replies counted, four received): the prepare comes again
    Pieces first = Opening(false);
    first.push_back(Prepare(customers));
    seeds["reconnect-repeat"] =
        WriteScript(0x00, {first, {Reconnect(false, 4), Prepare(customers), Execute(false),
                                   NextRows(db::REQUEST_GETNEXTRECORD, true, 3)}});
    seeds["reconnect"] = WriteScript(0x00, {first, {Reconnect(false, 5), Execute(false)}});
    // The database is opened before any accepted login, then a wrong password, empty credentials
    // and a ping follow, all on one connection.
    seeds["before-login"] = WriteScript(0x00, {{Connect(false), OpenDatabase(), Login("wizusr", "fout"),
                                                Login("", ""), Empty(db::REQUEST_PING)}});
    return seeds;
}

}  // namespace fuzz
