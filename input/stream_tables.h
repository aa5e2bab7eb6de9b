// The stream mapping tables: parameters that vary along the channel network
// given as tables of ids, with a stream map per table that gives every
// channel link its id. Reading a table spreads each of its columns onto
// every node of every link.
//
// File layout (lines; keywords compared as prefixes):
//   WADRO_STREAM_INDEX_MAP_TABLES              header
//   ST_INDEX_MAP links.smap Links              the stream-map list (file, name)
//   ROUGHNESS Links                            a block: keyword, stream-map name
//   NUM_IDS 2
//   ID   DESCRIPTION ...                       title line, ignored
//   1    ...                  (col 87 on:)     0.035   one row per id
//
// A stream map: a "STREAM_MAP" line, a word and the number of links, then
// one value per link in link order (an id, or a real value).
//
// Link/node targets: int ids [node][link] (a block_2d of max_nodes x links);
// real values flat, link l node j at element l * (max_nodes + 1) + j.
#pragma once
#include <array>
#include <span>
#include <string>

#include "core/arrays.h"
#include "core/file_object.h"
#include "input/mapping_table.h"

// Block kinds.
inline constexpr int stream_roughness = 1;
inline constexpr int stream_nsm_n = 2;
inline constexpr int stream_nsm_p = 3;
inline constexpr int stream_nsm_c = 4;
inline constexpr int stream_nsm_oth = 5;
inline constexpr int stream_dispersion = 6;
inline constexpr int stream_num_ids = 37;
inline constexpr int stream_index_map = 38;

// Tables of the check pass (slots of stream_table_on: roughness, NSM_N,
// NSM_P, NSM_OTH, NSM_C, dispersion).
inline constexpr int stream_table_count = 6;
// Most value columns of a stream table (NSM_N).
inline constexpr int max_stream_columns = 4;

inline constexpr const char* stream_table_header = "WADRO_STREAM_INDEX_MAP_TABLES";

// Value types of read_stream_map.
inline constexpr int stream_map_ids = 0;
inline constexpr int stream_map_reals = 2;

// Kind of the keyword the line begins with (NSM_N 2, NSM_P 3, NSM_C 4,
// NSM_OTH 5, DISPERSION 6, NUM_IDS 37, ST_INDEX_MAP 38), 0 for none. Lines
// beginning with ROUGHNESS (kind 1) are recognised by the callers first.
int stream_table_kind(const std::string& line);
// The name of a kind in messages, e.g. "NSM_N (Stream)"; "" for unknown.
void stream_table_display_name(int kind, std::string& name);
std::string stream_table_display_name(int kind);
// Value columns of a table kind (0 for kinds without rows).
int stream_table_columns(int kind);
// Slot of a kind in stream_table_on, -1 for none.
int stream_table_slot(int kind);

// On an open file at its start: checks the header, collects the
// ST_INDEX_MAP list and reads lines until the block of the kind. 1 when
// found and its stream-map name matched a list entry exactly (giving
// stream_map_file), else 0. The file is left after the keyword line.
int find_stream_table_block(file_object& f, int kind, std::string& stream_map_file);

// Reads a stream map: value type stream_map_ids puts each link's id on
// ids[j][l] for the nodes j = 1 .. nx[l]; stream_map_reals puts each link's
// value on reals[l * (max_nodes + 1) + j]. nx is 1-based (links + 1
// elements); nodes beyond max_nodes are never written. Results: 0 success;
// -1 the file does not open; -2 no "STREAM_MAP" header; -3 the link count
// differs from link_count; -4 a value could not be read; -5 the targets are
// too small for the network or a number follows the last link's value
// (message printed, code 4000 reported).
int read_stream_map(const std::string& name, int link_count, int max_nodes, std::span<const int> nx,
                    block_2d<int>* ids, std::span<double> reals, int value_type);

// Reads the table of one kind and its stream map, and spreads column k of
// the table onto targets[k-1] (flat link/node targets; an empty span skips
// its column). 1 on success; 0 after the error was set and reported (64 the
// file, 66 table missing or NUM_IDS 0, 115-118 the stream map, 4000 an id
// outside the table or targets too small, or a value outside the range
// `ranges` gives its column).
int read_stream_index_maps(const std::string& path, int kind,
                           const std::array<std::span<double>, max_stream_columns>& targets, int link_count,
                           int max_nodes, std::span<const int> nx, std::span<const column_range> ranges = {});

// Writes one column onto the nodes: for every link l and node j <= nx[l]
// whose id k is not 0, target[l * node_dim + j] = values_by_id[k]. Ids
// outside values_by_id and nodes beyond the target are skipped.
void spread_table_to_nodes(std::span<double> target, std::span<const double> values_by_id, const block_2d<int>& ids,
                           int link_count, std::span<const int> nx, int node_dim);

// The check pass: stream_table_on[slot] = 1 for each table present with a
// stream map that opens. Prints one line per table unless quiet. A file that
// does not open: code 64, reported (every flag 0).
void check_stream_map_file(const std::string& path, std::array<int, stream_table_count>& stream_table_on,
                           int quiet);
// One table of the pass on an open file (rewound here): 1 when present and
// its stream map opens.
int check_stream_table(file_object& f, int kind);
