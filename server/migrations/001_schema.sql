-- Tokens, channels with their subscriber history, posts with figures, and the
-- fetch queue.

-- A time as the API writes it: UTC with milliseconds, e.g. 2026-12-01T09:30:00.000Z.
CREATE FUNCTION iso_time(t timestamptz) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT
  RETURN to_char(t AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');

-- Node and reader tokens. A token is "<kind prefix>_<selector>_<secret>": the
-- selector finds the row, the secret is kept only as its SHA-256 (hex) and
-- compared in constant time.
CREATE TABLE tokens (
  id          bigserial PRIMARY KEY,
  kind        text NOT NULL CHECK (kind IN ('node', 'reader')),
  label       text NOT NULL CHECK (label <> ''),
  selector    text NOT NULL UNIQUE,
  verifier    text NOT NULL,
  created_at  timestamptz NOT NULL DEFAULT now(),
  revoked_at  timestamptz
);
CREATE UNIQUE INDEX tokens_live_label ON tokens (kind, label) WHERE revoked_at IS NULL;

-- Requests per token in the current minute, for the rate limit.
CREATE TABLE request_counts (
  token_id  bigint PRIMARY KEY REFERENCES tokens (id) ON DELETE CASCADE,
  minute    timestamptz NOT NULL,
  count     integer NOT NULL
);

-- A channel by its canonical username (lower case, no "@").
CREATE TABLE channels (
  name          text PRIMARY KEY,
  title         text,
  subs          bigint,
  last_seen_at  timestamptz,
  updated_at    timestamptz NOT NULL DEFAULT now(),
  updated_by    bigint REFERENCES tokens (id)
);

CREATE TABLE subs_history (
  channel  text NOT NULL REFERENCES channels (name),
  at       timestamptz NOT NULL,
  subs     bigint,
  PRIMARY KEY (channel, at)
);

CREATE TABLE posts (
  channel              text NOT NULL REFERENCES channels (name),
  raw_id               bigint NOT NULL,
  published_at         timestamptz,
  text                 text,
  views                bigint,
  forwards             bigint,
  reactions            bigint,
  reactions_breakdown  jsonb,
  replies              bigint,
  has_media            boolean NOT NULL DEFAULT false,
  media_kind           text,
  edited_at            timestamptz,
  grouped_id           text,
  first_seen_at        timestamptz,
  updated_at           timestamptz NOT NULL,
  -- Newest-first paging: posts without a date sort last.
  sort_at              timestamptz NOT NULL GENERATED ALWAYS AS (coalesce(published_at, '-infinity'::timestamptz)) STORED,
  PRIMARY KEY (channel, raw_id)
);
CREATE INDEX posts_newest ON posts (channel, sort_at DESC, raw_id DESC);

-- Channels cloud users asked for. A request is leased to one node at a time;
-- a lease that runs out offers the request again.
CREATE TABLE fetch_requests (
  id            bigserial PRIMARY KEY,
  channel       text NOT NULL,
  requested_by  bigint REFERENCES tokens (id),
  requested_at  timestamptz NOT NULL DEFAULT now(),
  leased_by     bigint REFERENCES tokens (id),
  lease_until   timestamptz,
  offers        integer NOT NULL DEFAULT 0,
  done_at       timestamptz,
  done_by       bigint REFERENCES tokens (id),
  ok            boolean,
  posts_sent    integer,
  error         text
);
-- One open request per channel; asking again returns it.
CREATE UNIQUE INDEX fetch_requests_open ON fetch_requests (channel) WHERE done_at IS NULL;
CREATE INDEX fetch_requests_waiting ON fetch_requests (id) WHERE done_at IS NULL;
