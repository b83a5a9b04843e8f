/*
 * Serves the sync server's JSON API over httplib, with node routes that push channel data, lease
 * queued fetch requests and report them done, and reader routes that list channels, subscriber
 * history and posts and queue fetch requests. Every guarded route borrows a pooled connection,
 * checks the bearer token and its kind, counts the request against a per-token per-minute limit
 * and then runs its handler. ApiError, DbError and any other exception each become a JSON error
 * answer. Most reader answers are built as JSON text in SQL and sent unchanged. The Api object is
 * shared by the handlers through a shared_ptr.
 */
#include "api.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

#include "errors.hpp"
#include "push.hpp"
#include "tokens.hpp"

namespace korvane::server {
namespace {

using nlohmann::json;

/** Who made a request: a live token of the kind the route needs. */
struct Caller {
  // The token row's id: the rate-limit key, stored as updated_by, leased_by, done_by or
  // requested_by.
  std::string id;
  std::string kind;
};

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The body is already JSON text, built by the database, and the status is always 200.
void answer_raw(httplib::Response& res, std::string body) {
  res.status = 200;
  res.set_content(std::move(body), "application/json");
}

void log_line(const std::string& text) {
  std::fprintf(stderr, "korvane-server: %s\n", text.c_str());
}

// Only parse errors become a 400; anything else thrown goes on to the handler's other catches.
json parse_body(const httplib::Request& req) {
  try {
    return json::parse(req.body);
  } catch (const json::parse_error&) {
    throw ApiError(400, "the body is not valid JSON");
  }
}

std::string path_channel(const httplib::Request& req) {
  // The path segment must already be in the exact form channel_username returns; input it would
  // change is refused, and at most 64 characters of it are echoed back.
  auto name = channel_username(req.matches[1].str());
  if (!name || *name != req.matches[1].str()) throw ApiError(400, "not a channel username: " + req.matches[1].str().substr(0, 64));
  return *name;
}

/** A query parameter that must be an ISO time when given. */
Param time_param(const httplib::Request& req, const char* key) {
  if (!req.has_param(key)) return std::nullopt;
  auto v = req.get_param_value(key);
  if (!is_iso_time(v)) throw ApiError(400, std::string(key) + " must be an ISO 8601 date-time");
  return v;
}

/** A query parameter that must be a whole number in [min, max] when given. */
std::optional<long long> number_param(const httplib::Request& req, const char* key, long long min, long long max) {
  if (!req.has_param(key)) return std::nullopt;
  const auto v = req.get_param_value(key);
  char* end = nullptr;
  // An empty value becomes min - 1 so it fails the same range check; v.empty() is tested before
  // *end, which stays null in that case. For example "12x" leaves end on 'x' and "600" with max
  // 500 is out of range, so both are refused.
  const long long n = v.empty() ? min - 1 : std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end || n < min || n > max)
    throw ApiError(400, std::string(key) + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

class Api {
 public:
  Api(Pool& pool, const Settings& settings) : pool_(pool), s_(settings) {}

  /** Wraps a handler: checks the token and the rate limit, and turns failures into answers. */
  template <class F>
  httplib::Server::Handler guarded(const char* kind, F fn) {
    return [this, kind, fn](const httplib::Request& req, httplib::Response& res) {
      try {
        // The connection is held for the whole request, authentication and rate counting included.
        auto db = pool_.borrow();
        const Caller caller = authenticate(*db, req, kind, res);
        fn(*db, caller, req, res);
      } catch (const ApiError& e) {
        answer(res, e.status, {{"error", e.what()}});
      } catch (const DbError& e) {
        // A refused value is the client's fault (400), an unavailable database is temporary (503),
        // and every other database error is logged with its SQLSTATE and answered as a 500.
        if (e.bad_value()) {
          answer(res, 400, {{"error", std::string("a value was refused: ") + e.what()}});
        } else if (e.unavailable()) {
          log_line(std::string("database unavailable: ") + e.what());
          answer(res, 503, {{"error", "the database is unavailable; try again later"}});
        } else {
          log_line(req.method + " " + req.path + ": " + e.what() + " (" + e.sqlstate + ")");
          answer(res, 500, {{"error", "internal error"}});
        }
      } catch (const std::exception& e) {
        log_line(req.method + " " + req.path + ": " + e.what());
        answer(res, 500, {{"error", "internal error"}});
      }
    };
  }

  Caller authenticate(Connection& db, const httplib::Request& req, const std::string& kind, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    // A header shorter than "Bearer " also fails this comparison.
    if (header.compare(0, bearer.size(), bearer) != 0) throw ApiError(401, "a bearer token is required");
    auto token = parse_token(std::string_view(header).substr(bearer.size()));
    if (!token) throw ApiError(401, "unknown or revoked token");
    auto row = db.exec("SELECT id, kind, verifier FROM tokens WHERE selector = $1 AND revoked_at IS NULL", {token->selector});
    // The row must be unique, its verifier must match the token's secret, and the kind in the
    // token must match the stored kind; all of these share one message.
    if (row.rows() != 1 || !same_verifier(row.text(0, 2), verifier_of(token->secret)) || row.text(0, 1) != token->kind)
      throw ApiError(401, "unknown or revoked token");
    Caller caller{std::string(row.text(0, 0)), std::string(row.text(0, 1))};
    // A valid token of the wrong kind gets 403, not 401.
    if (caller.kind != kind)
      throw ApiError(403, kind == "node" ? "this is a reader token: pushing and draining need a node token" : "this is a node token: reading needs a reader token");
    if (s_.rate_per_minute > 0) {
      // One row per token: a request in a new minute resets the count to 1, otherwise it is raised
      // by 1. The second value is the rest of the minute: with a limit of 60, a 61st request at
      // :45 gets Retry-After 15, and at :59.7 the rounded 60 gives 0, lifted to 1 below.
      auto n = db.exec(
          "INSERT INTO request_counts (token_id, minute, count) VALUES ($1, date_trunc('minute', now()), 1) "
          "ON CONFLICT (token_id) DO UPDATE SET "
          "count = CASE WHEN request_counts.minute = excluded.minute THEN request_counts.count + 1 ELSE 1 END, minute = excluded.minute "
          "RETURNING count, 60 - extract(second FROM now())::int",
          {caller.id});
      // A refused request has already been counted.
      if (n.integer(0, 0) > s_.rate_per_minute) {
        res.set_header("Retry-After", std::to_string(std::max<long long>(1, n.integer(0, 1))));
        throw ApiError(429, "too many requests: at most " + std::to_string(s_.rate_per_minute) + " a minute for each token");
      }
    }
    return caller;
  }

  // --- nodes (docs/sync.md) ------------------------------------------------

  void push(Connection& db, const Caller& caller, const httplib::Request& req, httplib::Response& res) {
    // The channel name comes from the path, not from the body.
    const std::string name = path_channel(req);
    const PushBatch batch = read_push(parse_body(req), name, s_.max_posts);
    in_transaction(db, [&] {
      // A post's copy with the newer updated_at replaces the stored one whole.
      // The channel's row first: pushes of one channel take turns on its lock,
      // and every push locks rows in the same order (channel, history, posts by raw_id).
      db.exec(
          "INSERT INTO channels (name, title, subs, last_seen_at, updated_by) VALUES ($1, $2, $3::bigint, $4::timestamptz, $5) "
          "ON CONFLICT (name) DO UPDATE SET title = coalesce(excluded.title, channels.title), subs = coalesce(excluded.subs, channels.subs), "
          "last_seen_at = coalesce(excluded.last_seen_at, channels.last_seen_at), updated_at = now(), updated_by = excluded.updated_by "
          "WHERE coalesce(excluded.last_seen_at, '-infinity') >= coalesce(channels.last_seen_at, '-infinity')",
          {name, batch.title, batch.subs ? Param(std::to_string(*batch.subs)) : std::nullopt, batch.last_seen_at, caller.id});
      // The history and post lists are JSON arrays of records; "[]" means none, so the statement
      // is skipped.
      if (batch.history_json != "[]")
        db.exec(
            "INSERT INTO subs_history (channel, at, subs) "
            "SELECT $1, x.at, x.subs FROM json_to_recordset($2::json) AS x(at timestamptz, subs bigint) ORDER BY x.at "
            "ON CONFLICT (channel, at) DO UPDATE SET subs = excluded.subs WHERE subs_history.subs IS NULL",
            {name, batch.history_json});
      // A stored post is replaced only by a copy with a strictly newer updated_at; an equal one
      // leaves it as it is.
      if (batch.posts_json != "[]")
        db.exec(
            "INSERT INTO posts (channel, raw_id, published_at, text, views, forwards, reactions, reactions_breakdown, replies, "
            "has_media, media_kind, edited_at, grouped_id, first_seen_at, updated_at) "
            "SELECT $1, x.raw_id, x.published_at, x.text, x.views, x.forwards, x.reactions, x.reactions_breakdown::jsonb, x.replies, "
            "x.has_media, x.media_kind, x.edited_at, x.grouped_id, x.first_seen_at, x.updated_at "
            "FROM json_to_recordset($2::json) AS x(raw_id bigint, published_at timestamptz, text text, views bigint, forwards bigint, "
            "reactions bigint, reactions_breakdown json, replies bigint, has_media boolean, media_kind text, edited_at timestamptz, "
            "grouped_id text, first_seen_at timestamptz, updated_at timestamptz) ORDER BY x.raw_id "
            "ON CONFLICT (channel, raw_id) DO UPDATE SET published_at = excluded.published_at, text = excluded.text, "
            "views = excluded.views, forwards = excluded.forwards, reactions = excluded.reactions, "
            "reactions_breakdown = excluded.reactions_breakdown, replies = excluded.replies, has_media = excluded.has_media, "
            "media_kind = excluded.media_kind, edited_at = excluded.edited_at, grouped_id = excluded.grouped_id, "
            "first_seen_at = excluded.first_seen_at, updated_at = excluded.updated_at "
            "WHERE posts.updated_at < excluded.updated_at",
            {name, batch.posts_json});
    });
    // accepted is the number of posts read from the body, not the number of rows that changed.
    answer(res, 200, {{"accepted", batch.posts_sent}});
  }

  void queue(Connection& db, const Caller& caller, const httplib::Request&, httplib::Response& res) {
    // A request whose lease ran out is offered again; the node's own live
    // leases come back to it too (it lost track of them, e.g. by restarting).
    auto r = db.exec(
        "WITH picked AS (SELECT id FROM fetch_requests WHERE done_at IS NULL "
        "AND (lease_until IS NULL OR lease_until <= now() OR leased_by = $1) ORDER BY id LIMIT $2 FOR UPDATE SKIP LOCKED) "
        "UPDATE fetch_requests f SET leased_by = $1, lease_until = now() + make_interval(secs => $3), offers = offers + 1 "
        "FROM picked WHERE f.id = picked.id RETURNING f.id, f.channel",
        {caller.id, std::to_string(s_.queue_take), std::to_string(s_.lease_seconds)});
    std::vector<std::pair<long long, std::string>> taken;
    // RETURNING gives no order, so the taken requests are sorted by id before they are answered.
    for (int i = 0; i < r.rows(); i++) taken.emplace_back(r.integer(i, 0), std::string(r.text(i, 1)));
    std::sort(taken.begin(), taken.end());
    json list = json::array();
    for (const auto& [id, channel] : taken) list.push_back({{"id", id}, {"handle", "@" + channel}});
    answer(res, 200, {{"requests", list}});
  }

  void done(Connection& db, const Caller& caller, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1].str();
    // At most 18 digits always fits a bigint; an id that is not digits is answered as not found,
    // not as a bad request.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) throw ApiError(404, "no such fetch request");
    const json body = parse_body(req);
    if (!body.is_object() || !body.contains("ok") || !body["ok"].is_boolean()) throw ApiError(400, "ok must be true or false");
    Param posts_sent;
    if (auto n = body.find("posts_sent"); n != body.end() && !n->is_null()) {
      // Negative and fractional numbers are not unsigned, so they are refused, as is anything over
      // INT32_MAX.
      if (!n->is_number_unsigned() || n->get<std::uint64_t>() > INT32_MAX) throw ApiError(400, "posts_sent must be a whole number of at least 0");
      posts_sent = std::to_string(n->get<std::uint64_t>());
    }
    Param error;
    if (auto e = body.find("error"); e != body.end() && !e->is_null()) {
      if (!e->is_string()) throw ApiError(400, "error must be a text or null");
      // The error text is cut to its first 2000 bytes.
      error = e->get<std::string>().substr(0, 2000);
    }
    // Only an open request leased to this node is closed; the lease is cleared with it.
    auto r = db.exec(
        "UPDATE fetch_requests SET done_at = now(), done_by = $2, ok = $3, posts_sent = $4, error = $5, lease_until = NULL "
        "WHERE id = $1 AND done_at IS NULL AND leased_by = $2 RETURNING id",
        {id, caller.id, body["ok"].get<bool>() ? "true" : "false", posts_sent, error});
    if (r.rows() == 1) return answer(res, 200, json::object());
    // The update matched nothing, so the request is looked up again to tell the reasons apart.
    auto state = db.exec("SELECT done_at IS NOT NULL FROM fetch_requests WHERE id = $1", {id});
    if (state.rows() == 0) throw ApiError(404, "no such fetch request");
    // A report repeated after a lost answer, or a late one for a request another node finished.
    if (state.text(0, 0) == "t") return answer(res, 200, json::object());
    // The request is open but not leased to this node.
    throw ApiError(409, "this fetch request is not leased to this node (its lease ran out and it was offered again)");
  }

  // --- readers -------------------------------------------------------------

  static constexpr const char* kChannelJson =
      "json_build_object('name', c.name, 'handle', '@' || c.name, 'title', c.title, 'subs', c.subs, "
      "'last_seen_at', iso_time(c.last_seen_at), 'updated_at', iso_time(c.updated_at), "
      "'posts', (SELECT count(*) FROM posts p WHERE p.channel = c.name))";

  void channels(Connection& db, const Caller&, const httplib::Request&, httplib::Response& res) {
    // json_agg over no rows gives null, hence the coalesce to an empty list.
    auto r = db.exec((std::string("SELECT json_build_object('channels', coalesce(json_agg(") + kChannelJson + " ORDER BY c.name), '[]'))::text FROM channels c").c_str());
    answer_raw(res, std::string(r.text(0, 0)));
  }

  void channel(Connection& db, const Caller&, const httplib::Request& req, httplib::Response& res) {
    const std::string name = path_channel(req);
    auto r = db.exec((std::string("SELECT ") + kChannelJson + "::text FROM channels c WHERE c.name = $1").c_str(), {name});
    // Same message as require_channel: the channel has never been pushed.
    if (r.rows() == 0) throw ApiError(404, "no channel @" + name + " on this server");
    answer_raw(res, std::string(r.text(0, 0)));
  }

  // Lets history and posts answer 404 for an unknown channel rather than an empty list.
  void require_channel(Connection& db, const std::string& name) {
    if (db.exec("SELECT 1 FROM channels WHERE name = $1", {name}).rows() == 0) throw ApiError(404, "no channel @" + name + " on this server");
  }

  void history(Connection& db, const Caller&, const httplib::Request& req, httplib::Response& res) {
    const std::string name = path_channel(req);
    const Param since = time_param(req, "since");
    const Param until = time_param(req, "until");
    require_channel(db, name);
    // since is inclusive and until exclusive; a missing one is passed as null and drops that
    // bound.
    auto r = db.exec(
        "SELECT json_build_object('history', coalesce(json_agg(json_build_object('at', iso_time(at), 'subs', subs) ORDER BY at), '[]'))::text "
        "FROM subs_history WHERE channel = $1 AND ($2::timestamptz IS NULL OR at >= $2) AND ($3::timestamptz IS NULL OR at < $3)",
        {name, since, until});
    answer_raw(res, std::string(r.text(0, 0)));
  }

  void posts(Connection& db, const Caller&, const httplib::Request& req, httplib::Response& res) {
    const std::string name = path_channel(req);
    const Param since = time_param(req, "since");
    const Param until = time_param(req, "until");
    // limit defaults to 100 and must be 1 to 500; cursor is a raw_id from a previous page.
    const long long limit = number_param(req, "limit", 1, 500).value_or(100);
    const auto cursor = number_param(req, "cursor", 1, INT64_MAX);
    require_channel(db, name);
    // Pages run in descending (sort_at, raw_id) order, and the cursor selects posts strictly below
    // that post's key. A cursor naming no post of the channel makes the comparison null, so the
    // page is empty. The last column is the raw_id of the page's lowest post, its last one.
    auto r = db.exec(
        "WITH page AS (SELECT * FROM posts WHERE channel = $1 "
        "AND ($2::timestamptz IS NULL OR published_at >= $2) AND ($3::timestamptz IS NULL OR published_at < $3) "
        "AND ($4::bigint IS NULL OR (sort_at, raw_id) < (SELECT sort_at, raw_id FROM posts WHERE channel = $1 AND raw_id = $4)) "
        "ORDER BY sort_at DESC, raw_id DESC LIMIT $5) "
        "SELECT coalesce(json_agg(json_build_object('raw_id', raw_id, 'published_at', iso_time(published_at), 'text', text, "
        "'views', views, 'forwards', forwards, 'reactions', reactions, 'reactions_breakdown', reactions_breakdown, 'replies', replies, "
        "'has_media', has_media, 'media_kind', media_kind, 'edited_at', iso_time(edited_at), 'grouped_id', grouped_id, "
        "'first_seen_at', iso_time(first_seen_at), 'updated_at', iso_time(updated_at)) ORDER BY sort_at DESC, raw_id DESC), '[]')::text, "
        "count(*), (array_agg(raw_id ORDER BY sort_at, raw_id))[1] FROM page",
        {name, since, until, cursor ? Param(std::to_string(*cursor)) : std::nullopt, std::to_string(limit)});
    // The next page starts after the last post of this one; a short page is the last.
    const std::string next = r.integer(0, 1) == limit ? "\"" + std::string(r.text(0, 2)) + "\"" : "null";
    // next is sent as a string: with limit 100, a page of 100 posts carries the last one's raw_id,
    // and a page of 37 carries null. A full final page still gives a next that leads to an empty
    // page.
    answer_raw(res, "{\"posts\":" + std::string(r.text(0, 0)) + ",\"next\":" + next + "}");
  }

  // A request whose lease ran out shows as queued again.
  static constexpr const char* kRequestJson =
      "json_build_object('id', id, 'handle', '@' || channel, 'state', CASE WHEN done_at IS NOT NULL THEN 'done' "
      "WHEN lease_until > now() THEN 'leased' ELSE 'queued' END, 'requested_at', iso_time(requested_at), "
      "'done_at', iso_time(done_at), 'ok', ok, 'posts_sent', posts_sent, 'error', error)";

  void enqueue(Connection& db, const Caller& caller, const httplib::Request& req, httplib::Response& res) {
    const json body = parse_body(req);
    auto list = body.is_object() ? body.find("handles") : body.end();
    // handles must be a non-empty array; every entry must be a string that channel_username
    // accepts.
    if (!body.is_object() || list == body.end() || !list->is_array() || list->empty()) throw ApiError(400, "handles must be a list of channel usernames");
    std::vector<std::string> names;
    for (const auto& h : *list) {
      auto name = h.is_string() ? channel_username(h.get_ref<const std::string&>()) : std::nullopt;
      if (!name) throw ApiError(400, "not a channel username: " + (h.is_string() ? h.get<std::string>().substr(0, 64) : h.dump().substr(0, 64)));
      // Entries that come to the same username are asked for once, in first-seen order.
      if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
    }
    json out = json::array();
    in_transaction(db, [&] {
      // out is cleared at the start of the body, so each run of it begins with an empty list.
      out = json::array();
      for (const auto& name : names) {
        // One open request per channel: asking again returns the open one.
        auto r = db.exec((std::string("WITH made AS (INSERT INTO fetch_requests (channel, requested_by) VALUES ($1, $2) "
                                      "ON CONFLICT (channel) WHERE done_at IS NULL DO NOTHING RETURNING *) "
                                      "SELECT ") + kRequestJson + "::text FROM made UNION ALL SELECT " + kRequestJson +
                          "::text FROM fetch_requests WHERE channel = $1 AND done_at IS NULL LIMIT 1").c_str(),
                         {name, caller.id});
        // Another process made it after this statement began: the next one sees it.
        if (r.rows() == 0)
          r = db.exec((std::string("SELECT ") + kRequestJson + "::text FROM fetch_requests WHERE channel = $1 AND done_at IS NULL").c_str(), {name});
        // Raised as a DbError carrying SQLSTATE 40001, the serialization-failure code.
        if (r.rows() == 0) throw DbError("the fetch request vanished while it was made", "40001");
        // Parsed so that each request is embedded as an object, not as a string.
        out.push_back(json::parse(r.text(0, 0)));
      }
    });
    answer(res, 200, {{"requests", out}});
  }

  void request_state(Connection& db, const Caller&, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1].str();
    // The same id check as done.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) throw ApiError(404, "no such fetch request");
    auto r = db.exec((std::string("SELECT ") + kRequestJson + "::text FROM fetch_requests WHERE id = $1").c_str(), {id});
    if (r.rows() == 0) throw ApiError(404, "no such fetch request");
    answer_raw(res, std::string(r.text(0, 0)));
  }

  // Not guarded: no token, no rate limit, and the wait for a connection is limited to 2 seconds.
  void health(const httplib::Request&, httplib::Response& res) {
    try {
      auto db = pool_.borrow(std::chrono::seconds(2));
      db->exec("SELECT 1");
      answer(res, 200, {{"ok", true}});
    } catch (const std::exception&) {
      // Any failure, including no connection within the wait, answers 503.
      answer(res, 503, {{"ok", false}, {"error", "the database is unavailable"}});
    }
  }

 private:
  Pool& pool_;
  const Settings& s_;
};

}  // namespace

void install_routes(httplib::Server& http, Pool& pool, const Settings& settings) {
  // The handlers use api.get(), a raw pointer; the health handler and the exception handler own
  // copies of the shared_ptr that keep the object alive.
  auto api = std::make_shared<Api>(pool, settings);
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  using std::placeholders::_4;
  // Adapts a member function to the four-argument call that guarded makes.
  auto bind = [&](auto method) { return std::bind(method, api.get(), _1, _2, _3, _4); };

  // The regex group becomes req.matches[1], which path_channel reads.
  http.Post(R"(/api/v1/sync/channels/([^/]+))", api->guarded("node", bind(&Api::push)));
  http.Get("/api/v1/sync/queue", api->guarded("node", bind(&Api::queue)));
  http.Post(R"(/api/v1/sync/queue/([^/]+)/done)", api->guarded("node", bind(&Api::done)));

  http.Get("/api/v1/channels", api->guarded("reader", bind(&Api::channels)));
  http.Get(R"(/api/v1/channels/([^/]+))", api->guarded("reader", bind(&Api::channel)));
  http.Get(R"(/api/v1/channels/([^/]+)/subs)", api->guarded("reader", bind(&Api::history)));
  http.Get(R"(/api/v1/channels/([^/]+)/posts)", api->guarded("reader", bind(&Api::posts)));
  http.Post("/api/v1/queue", api->guarded("reader", bind(&Api::enqueue)));
  http.Get(R"(/api/v1/queue/([^/]+))", api->guarded("reader", bind(&Api::request_state)));
  http.Get("/api/v1/health", [api](const httplib::Request& req, httplib::Response& res) { api->health(req, res); });

  // Bodies over max_body are refused by the library with 413, which the error handler below fills
  // in.
  http.set_payload_max_length(settings.max_body);
  const size_t max_body = settings.max_body;
  // Answers the library makes itself (no route, body over the limit) get an error text too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([max_body](const httplib::Request&, httplib::Response& res) {
    // Answers that already have a body, such as those made with answer, are left unchanged.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string text = res.status == 404 ? "no such route" : res.status == 413 ? "the request body is over the limit of " + std::to_string(max_body) + " bytes" : "the request was refused";
    answer(res, res.status, {{"error", text}});
    return httplib::Server::HandlerResponse::Handled;
  }));
  // Keeps the shared state alive as long as the server.
  http.set_exception_handler([api](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    // Whatever was thrown is dropped; the client gets only a generic 500.
    answer(res, 500, {{"error", "internal error"}});
  });
}

}  // namespace korvane::server
