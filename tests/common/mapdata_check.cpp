// mapdata_check: the map data set's rules, checked record by record.
#include "tests/common/mapdata_check.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "tests/common/ndx_check.h"

namespace {

// Every record of a data file, flag byte first, read through the library.
bool read_all(const std::string &path, std::vector<std::string> &out, int reclen) {
    // A failed open returns false with the list already emptied, so a caller never sees records
    // left over from an earlier file.
    out.clear();
    if (d4openfile(path.c_str()) < 0) return false;
    const int16_t length = d4reclen();
    const record_number count = d4count();
    for (record_number n = 1; n <= count; ++n) {
        // A fetch that fails ends the loop early; the shortfall is noticed only by the size
        // comparison at the end, after the file has been closed.
        if (d4fetch(n) != 0) break;
        out.emplace_back(reinterpret_cast<const char *>(d4buffer()), static_cast<size_t>(length));
    }
    (void)d4closefile();
    // A record longer than reclen passes, since the checks read only fixed offsets within the
    // first reclen bytes. A reclen of 0 turns the length test off.
    return static_cast<record_number>(out.size()) == count && (reclen == 0 || length >= reclen);
}

// Signed decimal integer of a text (leading blanks and a sign allowed).
int64_t value(const std::string &s, size_t at, size_t width, bool *digits = nullptr) {
    // The caller must keep at + width within the text, because s is indexed without a bounds
    // check. Reading stops at the first character that is no digit: "  -12 " gives -12, and an
    // all-blank field gives 0, which callers must be ready to meet.
    size_t i = at;
    const size_t end = at + width;
    while (i < end && s[i] == ' ') ++i;
    bool negative = false;
    if (i < end && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    bool any = false;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0'), any = true;
    if (digits) *digits = any;
    return negative ? -v : v;
}

// Stricter than value(): blanks and signs are refused. Fields that pass have the full count of
// digits, so comparing them as text gives the same order as comparing them as numbers.
bool all_digits(const std::string &s, size_t at, size_t width) {
    for (size_t i = at; i < at + width; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

mapdata_report mapdata_check(const std::string &dir) {
    mapdata_report r;
    (void)d4startup();
    const std::string d = dir + "/";
    // Returns a copy of the report as filled so far, with ok still false. The checks therefore run
    // in dependency order: each may rely on what the earlier ones have proved.
    auto fault = [&](const std::string &text) {
        if (r.error.empty()) r.error = text;
        return r;
    };

    std::vector<std::string> parms, t1, t2, tx, b1, b2;
    // The 71 bytes cover the last field read below, the area name at offset 41 with 30 characters.
    if (!read_all(d + "TGRPARMS.DBF", parms, 71) || parms.empty())
        return fault("TGRPARMS.DBF not read");
    const std::string &p = parms[0];
    r.south = static_cast<int32_t>(value(p, 2, 8));
    r.east = static_cast<int32_t>(value(p, 11, 9));
    r.north = static_cast<int32_t>(value(p, 21, 8));
    r.west = static_cast<int32_t>(value(p, 30, 9));
    // The two bytes are read with different signs, yet a byte above 127 is refused either way: as
    // the first band it turns negative and fails the test for 1, as the last band it exceeds 127.
    r.first_band = static_cast<signed char>(p[39]);
    r.last_band = static_cast<unsigned char>(p[40]);
    r.area_name = p.substr(41, 30);
    while (!r.area_name.empty() && r.area_name.back() == ' ') r.area_name.pop_back();
    // Longitudes must grow towards the west here, so the eastern edge holds the smaller number.
    if (r.south >= r.north || r.east >= r.west) return fault("empty extent");
    if (r.first_band < 1 || r.last_band < r.first_band || r.last_band > 127) return fault("bad bands");
    const int64_t span = static_cast<int64_t>(r.west) - r.east, bands = r.last_band - r.first_band + 1;
    // Rounded up, so that the bands together cover the extent. A span of 100 in 3 bands gives (100
    // + 2) / 3 = 34, and 3 x 34 = 102 reaches past the west edge. A span of 99 gives 33 and
    // exactly 99, the case refused just below.
    r.band_width = static_cast<int32_t>((span + bands - 1) / bands);
    // The view's west band is counted from the west edge, its east band
    // from the east edge: the two agree only when the bands are wider
    // together than the extent.
    if (bands > 1 && span % bands == 0) return fault("the band count divides the extent exactly");
    // Bands are numbered upwards from the east edge. With a width of 34 and first band 1, a point
    // 70 west of the edge falls in 1 + 70 / 34 = 3. The cap matters when there is a single band:
    // its width equals the span, so a point on the west edge would otherwise land one band too
    // far. Callers test inside() first, so the difference is not negative.
    auto band_of = [&](int32_t lon) {
        int64_t b = r.first_band + (static_cast<int64_t>(lon) - r.east) / r.band_width;
        return static_cast<int>(std::min<int64_t>(b, r.last_band));
    };
    auto inside = [&](int32_t lon, int32_t lat) {
        return lon >= r.east && lon <= r.west && lat >= r.south && lat <= r.north;
    };

    if (!read_all(d + "TIGER1.DBF", t1, 129)) return fault("TIGER1.DBF not read");
    if (!read_all(d + "TIGER2.DBF", t2, 189)) return fault("TIGER2.DBF not read");
    if (!read_all(d + "TIGER1X.DBF", tx, 49)) return fault("TIGER1X.DBF not read");
    r.lines = static_cast<int32_t>(t1.size());
    r.shape_records = static_cast<int32_t>(t2.size());

    // Indexed by record number from 1, so slot 0 stays unused; 0 in any other slot means that no
    // line has claimed the record yet.
    std::vector<int32_t> owner(t2.size() + 1, 0);   // line that uses each shape record
    std::map<std::string, int32_t> band_count;
    std::set<std::string> names;
    for (size_t i = 0; i < t1.size(); ++i) {
        const std::string &rec = t1[i];
        const std::string at = "TIGER1.DBF record " + std::to_string(i + 1) + ": ";
        // With the first digit fixed at 0 and the second checked, the layer lies in 0 to 9 and is
        // a valid index into per_layer.
        if (rec[59] != '0' || rec[60] < '0' || rec[60] > '9') return fault(at + "bad LAYER");
        const int layer = rec[60] - '0';
        ++r.per_layer[layer];
        const int band = static_cast<unsigned char>(rec[61]);
        if (band < r.first_band || band > r.last_band) return fault(at + "BAND outside the bands");
        // The band byte is stored twice, once in front of each latitude, and both copies must
        // agree. Eight plain digits are needed because the key order is later tested as text.
        if (!all_digits(rec, 62, 8) || rec[70] != rec[61] || !all_digits(rec, 71, 8))
            return fault(at + "bad SORT_LAT or MAXLAT_KEY");
        // The three characters are the two layer digits and the band byte, so the counter gives
        // the lines met so far in this layer and band.
        const int32_t key = ++band_count[rec.substr(59, 3)];
        r.max_lines_in_band = std::max(r.max_lines_in_band, key);
        if (rec[56] == 'A' && rec[16] != ' ') names.insert(rec.substr(16, 40));

        std::vector<std::pair<int32_t, int32_t>> pts;
        // The points are gathered in line order: one end point, the shape points, then the other
        // end point. Even a line without shape records thus has two.
        pts.emplace_back(static_cast<int32_t>(value(rec, 79, 9)), static_cast<int32_t>(value(rec, 88, 8)));
        const std::string t2no = rec.substr(121, 8);
        // Blank means that the line has no shape records; a number, including 0, must name an
        // existing record.
        if (t2no != std::string(8, ' ')) {
            const int64_t first = value(rec, 121, 8);
            if (first < 1 || first > static_cast<int64_t>(t2.size())) return fault(at + "TIGER2_NO out of range");
            int32_t records = 0;
            // Follows consecutive records for as long as their ten identifying characters match
            // those of the line. Thirteen shape points take a full record and one with three
            // points; exactly ten take one full record, and the walk then stops at the next
            // record's different identifier.
            for (size_t k = static_cast<size_t>(first); k <= t2.size(); ++k) {
                const std::string &s = t2[k - 1];
                if (s.compare(6, 10, rec, 1, 10) != 0) break;
                // Catches two lines that carry the same identifier and point into the same run of
                // records.
                if (owner[k] != 0) return fault(at + "shares a shape record with another line");
                owner[k] = static_cast<int32_t>(i + 1);
                ++records;
                bool ended = false;
                for (int q = 0; q < 10; ++q) {
                    const size_t lon = 19 + 17 * static_cast<size_t>(q), lat = lon + 9;
                    // A latitude of eight zeros marks an empty slot. The remaining slots are still
                    // read, so that a point after the gap is reported instead of being dropped
                    // silently.
                    if (s.compare(lat, 8, "00000000") == 0) {
                        ended = true;
                        continue;
                    }
                    if (ended) return fault(at + "shape point after the last");
                    pts.emplace_back(static_cast<int32_t>(value(s, lon, 9)), static_cast<int32_t>(value(s, lat, 8)));
                }
                if (ended) break;   // a short record is the line's last
            }
            // The very first record already had a different identifier, so the number leads to a
            // record that is not this line's.
            if (records == 0) return fault(at + "TIGER2_NO names another line's record");
            r.max_shape_records = std::max(r.max_shape_records, records);
        }
        pts.emplace_back(static_cast<int32_t>(value(rec, 96, 9)), static_cast<int32_t>(value(rec, 105, 8)));
        r.points += static_cast<int32_t>(pts.size());
        // The seeds are the opposite extremes, so the first point replaces all four.
        int32_t south = INT32_MAX, north = INT32_MIN, east = INT32_MAX, west = INT32_MIN;
        for (const auto &[lon, lat] : pts) {
            if (!inside(lon, lat)) return fault(at + "point outside the extent");
            south = std::min(south, lat), north = std::max(north, lat);
            east = std::min(east, lon), west = std::max(west, lon);
        }
        if (value(rec, 62, 8) != south) return fault(at + "SORT_LAT is not the southernmost point");
        if (value(rec, 71, 8) != north) return fault(at + "MAXLAT_KEY is not the northernmost point");
        // Filing by the western end means that a line can only stick out eastwards, into lower
        // band numbers. A line in band 5 may have its eastern end in band 5 or 4, not in 3.
        if (band_of(west) != band) return fault(at + "not in the band of its westernmost point");
        if (band_of(east) < band - 1) return fault(at + "wider than one band");
        // Eleven characters are compared: layer, band and southern latitude. Equal keys are
        // allowed. Both the reach count and the index comparison below depend on this order.
        if (i > 0 && t1[i - 1].compare(59, 11, rec, 59, 11) > 0) return fault(at + "out of key order");
        // Unlike the shape record number, this one may not be blank: a blank reads as 0 and is
        // refused.
        const int64_t txno = value(rec, 113, 8);
        if (txno < 1 || txno > static_cast<int64_t>(tx.size())) return fault(at + "TIGER1X_NO out of range");
    }
    for (size_t k = 1; k <= t2.size(); ++k)
        if (owner[k] == 0) return fault("TIGER2.DBF record " + std::to_string(k) + " belongs to no line");
    // The plot pass seeks the first line of a layer and band at the view's
    // bottom latitude and looks back 55 records for lines that reach into
    // the view from the south: a line must reach no further north than the
    // start of the 55th line after it (as long as the seek stays in its band).
    // Dense real data can break this rule, so it is counted, not a fault.
    for (size_t a = 0; a < t1.size();) {
        // a to b is the run of lines with one layer and band, which is contiguous because the
        // records are in key order. For the same reason starts is ascending, as the binary search
        // needs.
        size_t b = a;
        while (b < t1.size() && t1[b].compare(59, 3, t1[a], 59, 3) == 0) ++b;
        std::vector<int64_t> starts;
        for (size_t i = a; i < b; ++i) starts.push_back(value(t1[i], 62, 8));
        for (size_t j = a; j < b; ++j) {
            // The highest view bottom that the line still crosses, one unit below its northern
            // end. Holding it to the last start in the band means that the search always finds an
            // entry.
            const int64_t bottom = std::min(value(t1[j], 71, 8) - 1, starts.back());
            // Such a bottom would make the seek land on this line or before it, so no looking back
            // is needed.
            if (bottom <= starts[j - a]) continue;
            const size_t seek = static_cast<size_t>(
                std::lower_bound(starts.begin(), starts.end(), bottom) - starts.begin());
            // For the line at position 0, a seek landing at position 55 still reaches it, while
            // position 56 is one too far and is counted.
            if (seek > j - a + 55) ++r.beyond_reach;
        }
        a = b;
    }
    r.names = static_cast<int32_t>(names.size());
    {
        std::map<std::string, int> prefix;
        // Every name of a sharing group is counted, not just the surplus: three names with the
        // same first 15 characters add 3.
        for (const std::string &n : names) ++prefix[n.substr(0, 15)];
        for (const auto &[k, c] : prefix)
            if (c > 1) r.shared_prefix_names += c;
    }

    // The two indexes of TIGER1.DBF: every line once, in the stored order.
    const ndx_report ix = ndx_check(d + "TIGER1.NDX");
    if (!ix.ok) return fault("TIGER1.NDX: " + ix.error);
    // This also proves that there are as many entries as records, which makes t1[k] valid in the
    // loop below.
    if (ix.key_length != 11 || !ndx_every_record_once(ix, r.lines)) return fault("TIGER1.NDX incomplete");
    // Entry k must carry the key of the record stored at the same position, and among equal keys
    // the record numbers must rise.
    for (size_t k = 0; k < ix.entries.size(); ++k)
        if (ix.entries[k].first != t1[k].substr(59, 11) ||
            (k > 0 && ix.entries[k].first == ix.entries[k - 1].first &&
             ix.entries[k].second < ix.entries[k - 1].second))
            return fault("TIGER1.NDX key " + std::to_string(k + 1) + " disagrees with the records");
    const ndx_report fx = ndx_check(d + "FEANME1.NDX");
    if (!fx.ok) return fault("FEANME1.NDX: " + fx.error);
    // At least 36 key characters are needed for the comparison below. The completeness test keeps
    // recno within 1 and the line count, so recno - 1 is a valid index.
    if (fx.key_length < 36 || !ndx_every_record_once(fx, r.lines)) return fault("FEANME1.NDX incomplete");
    for (const auto &[key, recno] : fx.entries)
        if (key.compare(0, 36, t1[static_cast<size_t>(recno - 1)], 16, 36) != 0)
            return fault("FEANME1.NDX key of record " + std::to_string(recno) + " is not its FEAT_NAME");

    // Census blocks.
    if (!read_all(d + "TGRBLK1.DBF", b1, 31)) return fault("TGRBLK1.DBF not read");
    if (!read_all(d + "TGRBLK2.DBF", b2, 18)) return fault("TGRBLK2.DBF not read");
    r.blocks = static_cast<int32_t>(b1.size());
    std::vector<int32_t> used(b2.size() + 1, 0);
    for (size_t i = 0; i < b1.size(); ++i) {
        const std::string &rec = b1[i];
        const std::string at = "TGRBLK1.DBF record " + std::to_string(i + 1) + ": ";
        const int64_t first = value(rec, 16, 8), n = value(rec, 24, 3);
        const int fb = static_cast<signed char>(rec[27]), lb = static_cast<signed char>(rec[28]);
        const int64_t colour = value(rec, 29, 2);
        if (colour < 0 || colour > 15) return fault(at + "bad FILL_COLOR");
        // A block without points is skipped before its point count and bands are looked at, but
        // its colour has been checked already.
        if (first == 0) continue;
        if (n < 3 || n > 999) return fault(at + "bad NUM_PTS");
        // The last point is first + n - 1: a block starting at 98 with 3 points needs at least 100
        // point records.
        if (first < 1 || first + n - 1 > static_cast<int64_t>(b2.size())) return fault(at + "FIRST_PT out of range");
        int32_t east = INT32_MAX, west = INT32_MIN;
        for (int64_t k = first; k < first + n; ++k) {
            const std::string &pt = b2[static_cast<size_t>(k - 1)];
            const int32_t lon = static_cast<int32_t>(value(pt, 1, 9)), lat = static_cast<int32_t>(value(pt, 10, 8));
            if (!inside(lon, lat)) return fault(at + "point outside the extent");
            // The old value is tested and the point is marked in the same step, so a second block
            // using it finds a non-zero count.
            if (used[static_cast<size_t>(k)]++) return fault(at + "shares its points");
            east = std::min(east, lon), west = std::max(west, lon);
        }
        // The first band comes from the easternmost point and the last from the westernmost, since
        // band numbers grow westwards.
        if (fb != band_of(east) || lb != band_of(west)) return fault(at + "FIRST_BAND or LAST_BAND wrong");
        if (fb < lb) ++r.blocks_across_bands;
        r.block_points += static_cast<int32_t>(n);
    }
    // Reached only when no check has returned early.
    r.ok = true;
    return r;
}
