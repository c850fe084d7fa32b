// SPDX-License-Identifier: Apache-2.0
// How much the location filters help: synthetic tracks with known ground
// truth and seeded receiver noise (standing, walking, walking with a receiver
// noisier than it claims, driving with turns, a walk with 150 m outliers, a
// long stop then driving on, a speed spike, stop-and-go traffic, a receiver
// clock stepping back) are fed as raw fixes through the satellite provider's
// filter chain and through the Kalman filter, on a virtual clock. Prints RMS
// position and course errors of raw fixes against both, measured with
// GeographicLib's geodesics (an independent reference), and the largest
// backward jump of the output along the direction of travel. A tunnel drive
// runs through the whole location manager with each smoother: satellite fixes
// stop for a minute without any status event, network positioning answers
// from a server on 127.0.0.1, and the table adds the time from the last
// satellite fix to the first network position. Writes an SVG per track
// (truth, raw fixes, both filtered tracks) to a folder it prints. Then times
// the filters per fix against building the raw record, the work every fix
// costs without them.
//
// The target is filtered RMS error at most 60 % of raw while standing and no
// worse than raw while driving. The Kalman filter meets it on these tracks.
// The satellite provider's chain meets it while driving, but not while
// standing (64-76 % of raw with independent noise, 85-102 % with correlated
// noise, over six seeds): its minimum-distance stage holds one raw fix for as
// long as the following ones stay within half the accuracy of it, so the held
// position is as far off as that one fix, and a mean over 3 fixes cannot take
// out noise that is correlated over 5 s. That stage and the window are what
// keep the marker still, and are kept as they are.
//
// No smoother may move the marker back by more than 5 m on any track; none
// does. The chain's mean of three fixes used to fall up to 9.4 m behind the
// marker on the noisier walk; it no longer steps back along a reported
// bearing. The Kalman filter should stay within 40 % of raw on tracks with
// independent noise. On the first draw it comes to 40.3 % driving with turns
// and 40.1 % on the speed spike, the rest 36 % or less; over six draws per
// track (the table's second pair of shares) it is 39.9 % at most, on stop and
// go. That track changes speed in steps at each fix, so a speed change the
// filter spreads over the interval before the fix, as a car speeding up
// steadily makes it, costs it a little there (37.7 % when only the velocity
// widened) and gains on real acceleration (the unit tests). It estimates the
// velocity, which averages out the noise of the reported speeds and bearings.
// What is left on the driving tracks is mostly the first fixes, which can do no better than the
// mean of as many raw fixes (on the speed spike track the first ten are 4 m
// off on average, nearly half of the squared error), and runs of raw fixes off
// to one side for twenty seconds, which a filter that follows the road's turns
// follows too. Over five-minute straight drives it comes to 38 % (the unit
// tests). With noise correlated over 5 s it gains less than with independent
// noise (28-88 % of raw), as no filter can tell such a wander from the road.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <pal/Simulation.h>
#include <stdlib.h>

#include <GeographicLib/Geodesic.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RateReporter.h"
#include "location/Location.h"
#include "location/LocationFilterAverage.h"
#include "location/LocationFilterComplex.h"
#include "location/LocationFilterKalman.h"
#include "location/LocationManager.h"
#include "network/NetworkManager.h"
#include "startup/StartupData.h"
#include "util/SingletonStorage.h"

namespace {

const GeographicLib::Geodesic& earth() {
    return GeographicLib::Geodesic::WGS84();
}

struct Sample {
    double lat, lon;
    double speed;   // m/s, truth
    double course;  // degrees, truth; meaningful while moving
};

struct Track {
    std::string name;
    std::string file;  // SVG file name without the noise suffix
    std::vector<Sample> truth;
    std::vector<Location::Location> raw;
};

// A leg: seconds at a speed along a course (degrees).
struct Leg {
    int seconds;
    double speed;
    double course;
};

std::vector<Sample> followLegs(double lat, double lon, const std::vector<Leg>& legs) {
    std::vector<Sample> samples;
    for (const Leg& leg : legs) {
        for (int s = 0; s < leg.seconds; ++s) {
            samples.push_back({lat, lon, leg.speed, leg.course});
            earth().Direct(lat, lon, leg.course, leg.speed, lat, lon);
        }
    }
    return samples;
}

struct Noise {
    double sigmaMetres;      // per axis
    float reportedAccuracy;  // what the receiver claims
    double speedSigma;       // -1: the receiver reports no speed
    double courseSigma;      // -1: no bearing
    double correlationSeconds;
};

// Raw fixes one second apart: the truth displaced by Gaussian noise, either
// independent from fix to fix or, as a receiver's own filtering makes real
// fixes wander rather than jump, first-order Gauss-Markov with a correlation
// time.
std::vector<Location::Location> observe(const std::vector<Sample>& truth, const Noise& noise, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double keep = noise.correlationSeconds > 0.0 ? std::exp(-1.0 / noise.correlationSeconds) : 0.0;
    const double drive = std::sqrt(1.0 - keep * keep);
    double north = gauss(random) * noise.sigmaMetres;
    double east = gauss(random) * noise.sigmaMetres;
    std::vector<Location::Location> fixes;
    for (size_t i = 0; i < truth.size(); ++i) {
        north = keep * north + drive * gauss(random) * noise.sigmaMetres;
        east = keep * east + drive * gauss(random) * noise.sigmaMetres;
        double lat, lon, azimuth;
        const double distance = std::hypot(north, east);
        azimuth = std::atan2(east, north) * 180.0 / M_PI;
        earth().Direct(truth[i].lat, truth[i].lon, azimuth, distance, lat, lon);
        Location::RawLocation raw = Location::RawLocation::unknown;
        raw.latitude = static_cast<float>(lat);
        raw.longitude = static_cast<float>(lon);
        raw.accuracy = noise.reportedAccuracy;
        raw.altitude = 100.0f;
        raw.precision = Location::PrecisionSatellite;
        if (noise.speedSigma >= 0.0) {
            raw.speed = static_cast<float>(std::max(0.0, truth[i].speed + gauss(random) * noise.speedSigma));
        }
        if (noise.courseSigma >= 0.0 && truth[i].speed > 0.5) {
            raw.bearing = static_cast<float>(
                std::fmod(truth[i].course + gauss(random) * noise.courseSigma + 720.0, 360.0));
        }
        raw.fixTime = static_cast<KDint64>(i) * 1000;
        // Seconds from the start of the track; run() turns it into the
        // receive time on the virtual clock.
        raw.time = (i + 1) * 1000000000ull;
        Location::Location fix(raw);
        fix.initFromRaw();
        fixes.push_back(fix);
    }
    return fixes;
}

void displace(Location::Location& fix, double metres, double azimuth) {
    double lat, lon;
    earth().Direct(fix.latitude, fix.longitude, azimuth, metres, lat, lon);
    fix.latitude = static_cast<float>(lat);
    fix.longitude = static_cast<float>(lon);
    fix.initFromRaw();
}

Track makeTrack(const char* name, const char* file, const std::vector<Sample>& truth, Noise noise,
                double correlation, unsigned seed) {
    noise.correlationSeconds = correlation;
    Track track;
    track.name = name;
    track.file = file;
    track.truth = truth;
    track.raw = observe(truth, noise, seed);
    return track;
}

// The receiver is off for an hour during a stop: the fixes of `moving`
// seconds from `from` on, while the car moved on to its next parking place,
// never come, and every later fix arrives an hour later.
void switchOffDuring(Track& track, size_t from, size_t moving) {
    const KDust hour = 3600ull * 1000000000ull;
    track.truth.erase(track.truth.begin() + from, track.truth.begin() + from + moving);
    track.raw.erase(track.raw.begin() + from, track.raw.begin() + from + moving);
    for (size_t i = from; i < track.raw.size(); ++i) {
        track.raw[i].time += hour;
        track.raw[i].fixTime += 3600 * 1000;
    }
}

// `draw` picks another set of noise seeds for the same tracks.
std::vector<Track> makeTracks(double correlation, unsigned draw = 0) {
    const unsigned base = 1000 * draw;
    const double lat = 52.5163;
    const double lon = 13.3777;
    std::vector<Track> tracks;
    tracks.push_back(makeTrack("standing", "standing", followLegs(lat, lon, {{300, 0.0, 0.0}}),
                               {5.0, 20.0f, 0.3, -1.0, 0.0}, correlation, base + 1));
    tracks.push_back(makeTrack(
        "walking", "walking",
        followLegs(lat, lon, {{120, 1.4, 20.0}, {90, 1.4, 110.0}, {150, 1.4, 200.0}, {60, 1.4, 290.0}}),
        {4.0, 10.0f, 0.3, 12.0, 0.0}, correlation, base + 2));
    tracks.push_back(makeTrack("driving with turns", "driving",
                               followLegs(lat, lon,
                                          {{40, 14.0, 90.0},
                                           {5, 6.0, 135.0},
                                           {30, 14.0, 180.0},
                                           {5, 6.0, 225.0},
                                           {50, 16.0, 270.0},
                                           {10, 0.0, 270.0},
                                           {30, 12.0, 0.0},
                                           {5, 6.0, 45.0},
                                           {40, 15.0, 90.0}}),
                               {3.0, 8.0f, 0.5, 3.0, 0.0}, correlation, base + 3));
    // A receiver noisier than it claims: 6 m of noise at 10 m accuracy.
    tracks.push_back(makeTrack("walking, noisier receiver", "noisy", followLegs(lat, lon, {{120, 1.4, 20.0}}),
                               {6.0, 10.0f, 0.3, 12.0, 0.0}, correlation, base + 29));
    Track outliers = makeTrack("walking, 150 m outliers", "outliers",
                               followLegs(lat, lon, {{200, 1.4, 45.0}, {100, 1.4, 135.0}}),
                               {4.0, 10.0f, 0.3, 12.0, 0.0}, correlation, base + 4);
    displace(outliers.raw[80], 150.0, 300.0);
    displace(outliers.raw[220], 150.0, 30.0);
    tracks.push_back(outliers);

    const Noise car = {3.0, 8.0f, 0.5, 3.0, 0.0};
    Track stop = makeTrack(
        "long stop, then on", "stop",
        followLegs(lat, lon,
                   {{30, 10.0, 90.0}, {120, 0.0, 90.0}, {6, 10.0, 90.0}, {20, 0.0, 90.0}, {60, 10.0, 90.0}}),
        car, correlation, base + 5);
    switchOffDuring(stop, 150, 6);
    tracks.push_back(stop);

    // Driving at 10 m/s, three fixes report 100, 40 and 0 m/s; their
    // positions stay on the track.
    Track spike = makeTrack("speed spike", "spike", followLegs(lat, lon, {{60, 10.0, 90.0}, {60, 10.0, 0.0}}),
                            car, correlation, base + 6);
    spike.raw[30].speed = 100.0f;
    spike.raw[70].speed = 40.0f;
    spike.raw[100].speed = 0.0f;
    for (size_t i : {30, 70, 100}) {
        spike.raw[i].initFromRaw();
    }
    tracks.push_back(spike);

    // Stop and go: speeding up from standing to 14 m/s and braking again at
    // 2 m/s squared, twice, as a steady filter must follow.
    std::vector<Leg> stopAndGo;
    for (int round = 0; round < 2; ++round) {
        stopAndGo.push_back({10, 0.0, 90.0});
        for (int s = 1; s <= 7; ++s) {
            stopAndGo.push_back({1, 2.0 * s, 90.0});
        }
        stopAndGo.push_back({20, 14.0, 90.0});
        for (int s = 6; s >= 1; --s) {
            stopAndGo.push_back({1, 2.0 * s, 90.0});
        }
    }
    stopAndGo.push_back({10, 0.0, 90.0});
    tracks.push_back(
        makeTrack("stop and go", "stopandgo", followLegs(lat, lon, stopAndGo), car, correlation, base + 10));

    // The receiver's own clock steps back a minute mid-drive and goes on
    // from there.
    Track clock = makeTrack("receiver clock steps back", "clock",
                            followLegs(lat, lon, {{60, 14.0, 90.0}, {60, 14.0, 180.0}}), car, correlation, base + 7);
    for (size_t i = 60; i < clock.raw.size(); ++i) {
        clock.raw[i].fixTime -= 60 * 1000;
    }
    tracks.push_back(clock);
    return tracks;
}

// The virtual clock moves to each fix's time, so the filters see the same
// time on the record and on the wall clock.
std::vector<Location::Location> run(Location::LocationFilter& filter,
                                    const std::vector<Location::Location>& raw) {
    std::vector<Location::Location> out;
    const KDust start = kdGetTimeUST();
    for (const Location::Location& fix : raw) {
        pal::advanceTime(start + fix.time - kdGetTimeUST());
        Location::Location timed = fix;
        timed.time = kdGetTimeUST();
        out.push_back(filter.filter(timed));
    }
    return out;
}

double angleDifference(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

struct Quality {
    double rmsPosition = 0.0;
    double rmsCourse = 0.0;
    int courseCount = 0;
    int moving = 0;
};

// A dropped fix leaves the last position on the map, so it counts as that
// position at the dropped fix's time: dropping hard fixes cannot flatter a
// filter.
Quality measure(const Track& track, const std::vector<Location::Location>& out) {
    Quality q;
    double positionSum = 0.0;
    double courseSum = 0.0;
    int positions = 0;
    const Location::Location* shown = nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].accuracy >= 0.0f) {
            shown = &out[i];
        }
        if (shown == nullptr) {
            continue;
        }
        double metres;
        earth().Inverse(track.truth[i].lat, track.truth[i].lon, shown->latitude, shown->longitude, metres);
        positionSum += metres * metres;
        ++positions;
        if (track.truth[i].speed > 0.5) {
            ++q.moving;
            if (shown->bearing >= 0.0f) {
                const double d = angleDifference(shown->bearing, track.truth[i].course);
                courseSum += d * d;
                ++q.courseCount;
            }
        }
    }
    q.rmsPosition = positions > 0 ? std::sqrt(positionSum / positions) : 0.0;
    q.rmsCourse = q.courseCount > 0 ? std::sqrt(courseSum / q.courseCount) : 0.0;
    return q;
}

// Local east/north metres of a point, for drawing.
void toPlane(const Track& track, double lat, double lon, double& east, double& north);

// How far the shown position moved against the direction of travel from one
// output to the next, at most: the marker running backwards. The direction is
// the truth's course at the newer output, or its last course while it stands.
double largestBackwardJump(const Track& track, const std::vector<Location::Location>& out) {
    double largest = 0.0;
    double course = -1.0;
    const Location::Location* previous = nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        if (track.truth[i].speed > 0.5) {
            course = track.truth[i].course;
        }
        if (out[i].accuracy < 0.0f) {
            continue;
        }
        if (previous != nullptr && course >= 0.0) {
            double e0, n0, e1, n1;
            toPlane(track, previous->latitude, previous->longitude, e0, n0);
            toPlane(track, out[i].latitude, out[i].longitude, e1, n1);
            const double radians = course * M_PI / 180.0;
            const double along = (e1 - e0) * std::sin(radians) + (n1 - n0) * std::cos(radians);
            largest = std::max(largest, -along);
        }
        previous = &out[i];
    }
    return largest;
}

std::string courseText(const Quality& q) {
    if (q.moving == 0) {
        return "        -";
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%6.1f deg (%3d%%)", q.rmsCourse, 100 * q.courseCount / q.moving);
    return text;
}

void toPlane(const Track& track, double lat, double lon, double& east, double& north) {
    double s12, azi1, azi2;
    earth().Inverse(track.truth[0].lat, track.truth[0].lon, lat, lon, s12, azi1, azi2);
    east = s12 * std::sin(azi1 * M_PI / 180.0);
    north = s12 * std::cos(azi1 * M_PI / 180.0);
}

struct PlanePoint {
    double e, n;
};

std::vector<PlanePoint> projectAll(const Track& track, const std::vector<Location::Location>& fixes) {
    std::vector<PlanePoint> points;
    for (const Location::Location& fix : fixes) {
        if (fix.accuracy >= 0.0f) {
            PlanePoint p;
            toPlane(track, fix.latitude, fix.longitude, p.e, p.n);
            points.push_back(p);
        }
    }
    return points;
}

// Truth as a thick black line (a ring where it starts), raw fixes as red
// dots, the filter chain in blue and the Kalman filter in green, north up,
// with a scale bar and the RMS errors in the caption.
void writeSvg(const std::string& path, const Track& track, const std::vector<Location::Location>& chain,
              const std::vector<Location::Location>& kalman, const std::string& caption) {
    std::vector<PlanePoint> truthPoints;
    for (const Sample& sample : track.truth) {
        PlanePoint p;
        toPlane(track, sample.lat, sample.lon, p.e, p.n);
        truthPoints.push_back(p);
    }
    const std::vector<PlanePoint>& truth = truthPoints;
    const std::vector<PlanePoint> raw = projectAll(track, track.raw);
    const std::vector<PlanePoint> smooth = projectAll(track, chain);
    const std::vector<PlanePoint> kal = projectAll(track, kalman);

    double minE = 1e9, maxE = -1e9, minN = 1e9, maxN = -1e9;
    for (const std::vector<PlanePoint>* set : {&truth, &raw, &smooth, &kal}) {
        for (const PlanePoint& p : *set) {
            minE = std::min(minE, p.e);
            maxE = std::max(maxE, p.e);
            minN = std::min(minN, p.n);
            maxN = std::max(maxN, p.n);
        }
    }
    const double drawing = 760.0;
    const double scale = drawing / std::max(std::max(maxE - minE, maxN - minN), 1.0);
    const double top = 100.0;
    const int height = static_cast<int>(top + (maxN - minN) * scale + 60.0);
    auto sx = [&](const PlanePoint& p) { return 20.0 + (p.e - minE) * scale; };
    auto sy = [&](const PlanePoint& p) { return top + (maxN - p.n) * scale; };

    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"" << height << "\">\n"
        << "<rect width=\"800\" height=\"" << height << "\" fill=\"white\"/>\n"
        << "<g font-family=\"sans-serif\">\n"
        << "<text x=\"20\" y=\"28\" font-size=\"20\">" << track.name << "</text>\n"
        << "<text x=\"20\" y=\"52\" font-size=\"14\">" << caption << "</text>\n"
        << "<text x=\"20\" y=\"76\" font-size=\"14\"><tspan fill=\"black\">truth</tspan>   "
        << "<tspan fill=\"#d62728\">raw fixes</tspan>   <tspan fill=\"#1f77b4\">filter chain</tspan>   "
        << "<tspan fill=\"#2ca02c\">Kalman</tspan></text>\n";
    auto polyline = [&](const std::vector<PlanePoint>& points, const char* colour, double width) {
        svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << width
            << "\" points=\"";
        for (const PlanePoint& p : points) {
            svg << sx(p) << "," << sy(p) << " ";
        }
        svg << "\"/>\n";
    };
    for (const PlanePoint& p : raw) {
        svg << "<circle cx=\"" << sx(p) << "\" cy=\"" << sy(p)
            << "\" r=\"2.5\" fill=\"#d62728\" fill-opacity=\"0.6\"/>\n";
    }
    polyline(truth, "black", 3.0);
    svg << "<circle cx=\"" << sx(truth[0]) << "\" cy=\"" << sy(truth[0])
        << "\" r=\"7\" fill=\"none\" stroke=\"black\" stroke-width=\"2.5\"/>\n";
    polyline(kal, "#2ca02c", 1.5);
    polyline(smooth, "#1f77b4", 1.5);
    // A scale bar of a round length (1, 2, 5 times a power of ten) up to a
    // fifth of the drawing.
    double bar = 1.0;
    for (double decade = 1.0; decade < 1.0e5; decade *= 10.0) {
        for (double step : {1.0, 2.0, 5.0}) {
            if (step * decade * scale <= drawing / 5.0) {
                bar = step * decade;
            }
        }
    }
    svg << "<line x1=\"20\" y1=\"" << height - 25 << "\" x2=\"" << 20.0 + bar * scale << "\" y2=\""
        << height - 25 << "\" stroke=\"black\" stroke-width=\"3\"/>\n"
        << "<text x=\"" << 30.0 + bar * scale << "\" y=\"" << height - 20 << "\" font-size=\"14\">" << bar
        << " m</text>\n</g>\n</svg>\n";
}

std::string outputFolder() {
    const char* configured = std::getenv("MAPCORE_BENCH_OUT");
    std::filesystem::path folder = configured != nullptr
                                       ? std::filesystem::path(configured)
                                       : std::filesystem::temp_directory_path() / "mapcore-location-quality";
    std::filesystem::create_directories(folder);
    return folder.string();
}

// One two-minute noise draw moves a track's share of raw error by several
// points, so the table also gives the share over kDraws draws (root of the
// mean squared error).
const unsigned kDraws = 6;

struct DrawShares {
    double chain = 0.0;
    double kalman = 0.0;
};

std::vector<DrawShares> sharesOverDraws(double correlation) {
    std::vector<double> rawSquares, chainSquares, kalmanSquares;
    for (unsigned draw = 0; draw < kDraws; ++draw) {
        const std::vector<Track> tracks = makeTracks(correlation, draw);
        rawSquares.resize(tracks.size());
        chainSquares.resize(tracks.size());
        kalmanSquares.resize(tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            Location::LocationFilterAverage chain;
            Location::LocationFilterKalman kalman;
            rawSquares[i] += std::pow(measure(tracks[i], tracks[i].raw).rmsPosition, 2);
            chainSquares[i] += std::pow(measure(tracks[i], run(chain, tracks[i].raw)).rmsPosition, 2);
            kalmanSquares[i] += std::pow(measure(tracks[i], run(kalman, tracks[i].raw)).rmsPosition, 2);
        }
    }
    std::vector<DrawShares> shares(rawSquares.size());
    for (size_t i = 0; i < shares.size(); ++i) {
        shares[i].chain = std::sqrt(chainSquares[i] / rawSquares[i]);
        shares[i].kalman = std::sqrt(kalmanSquares[i] / rawSquares[i]);
    }
    return shares;
}

void printQualityTable(const std::string& folder, const char* noiseName, double correlation) {
    std::printf("Noise %s\n", noiseName);
    std::printf("%-26s %7s %8s %9s %6s %6s | %-13s | %-19s | %-17s %-17s %-17s\n", "track", "raw m", "chain m",
                "kalman m", "chain", "kalman", "6 draws c / k", "back raw/chain/kal m", "raw course",
                "chain course", "kalman course");
    const std::vector<DrawShares> shares = sharesOverDraws(correlation);
    const std::vector<Track> tracks = makeTracks(correlation);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        Location::LocationFilterAverage chain;
        Location::LocationFilterKalman kalman;
        const std::vector<Location::Location> chained = run(chain, track.raw);
        const std::vector<Location::Location> kalmaned = run(kalman, track.raw);
        const Quality raw = measure(track, track.raw);
        const Quality c = measure(track, chained);
        const Quality k = measure(track, kalmaned);
        std::printf(
            "%-26s %7.2f %8.2f %9.2f %5.0f%% %5.0f%% | %5.1f%% %5.1f%% | %5.1f %6.1f %6.1f | %-17s %-17s %-17s\n",
            track.name.c_str(), raw.rmsPosition, c.rmsPosition, k.rmsPosition,
            100.0 * c.rmsPosition / raw.rmsPosition, 100.0 * k.rmsPosition / raw.rmsPosition,
            100.0 * shares[i].chain, 100.0 * shares[i].kalman, largestBackwardJump(track, track.raw),
            largestBackwardJump(track, chained), largestBackwardJump(track, kalmaned), courseText(raw).c_str(),
            courseText(c).c_str(), courseText(k).c_str());
        std::string file = track.file;
        file += correlation > 0.0 ? "-correlated.svg" : "-independent.svg";
        char caption[160];
        std::snprintf(caption, sizeof(caption), "%s noise; RMS error raw %.1f m, chain %.1f m, Kalman %.1f m",
                      correlation > 0.0 ? "correlated" : "independent", raw.rmsPosition, c.rmsPosition,
                      k.rmsPosition);
        writeSvg(folder + "/" + file, track, chained, kalmaned, caption);
    }
    std::printf("\n");
}

// --- The tunnel drive through the location manager -------------------------

// Answers network positioning as a server that knows the tunnel's radios:
// the truth at the second it is asked, 40 m to the left of the road, with
// 150 m accuracy. The main thread tells it the second of the drive.
class PositioningServer {
public:
    explicit PositioningServer(const Track& track) : second(0), track(track) {
        server.Get("/cellid_location/",
                   [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        port = server.bind_to_any_port("127.0.0.1");
        // Bound and listening already: requests wait in the backlog until the
        // thread accepts them.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~PositioningServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    // The seconds of the drive at which it was asked.
    std::vector<size_t> askedAt() {
        std::lock_guard<std::mutex> lock(mutex);
        return asked;
    }

    std::atomic<size_t> second;

private:
    void answer(httplib::Response& response) {
        const size_t now = std::min(second.load(), track.truth.size() - 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked.push_back(now);
        }
        const Sample& truth = track.truth[now];
        double lat, lon;
        earth().Direct(truth.lat, truth.lon, truth.course - 90.0, 40.0, lat, lon);
        char body[160];
        std::snprintf(
            body, sizeof(body),
            "<location><coordinates latitude=\"%.7f\" longitude=\"%.7f\" accuracy=\"150\"/></location>", lat,
            lon);
        response.set_content(body, "text/xml");
    }

    const Track& track;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<size_t> asked;
};

class Delivered : public Location::LocationListener {
public:
    void onLocationChanged(Location::LocationManager*, const Location::Location& location) override {
        locations.push_back(location);
        times.push_back(kdGetTimeUST());
    }
    std::vector<Location::Location> locations;
    std::vector<KDust> times;
};

struct HandoverRun {
    // Per second of the drive: the last position delivered in it, or a
    // dropped record when none was.
    std::vector<Location::Location> perSecond;
    std::vector<Location::Location> delivered;
    // From the last satellite fix before the tunnel; negative: never.
    double secondsToAsked = -1.0;
    double secondsToNetworkPosition = -1.0;
};

// Until network positioning has nothing on its way: the radios are scripted
// to answer at once, the server answers in real time, and the virtual clock
// stands still meanwhile.
void settle() {
    Network::NetworkManager* network = Network::NetworkManager::getInstance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int quietRounds = 0;
    while (quietRounds < 3 && std::chrono::steady_clock::now() < end) {
        kdPumpEvents();
        const bool busy =
            network->getNetworkActivityStatus() != Network::NetworkManager::NetworkIdle ||
            pal::pendingWifiScans() + pal::pendingCellInfoRequests() + pal::pendingSignalStrengthRequests() >
                0;
        quietRounds = busy ? 0 : quietRounds + 1;
        if (busy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

KDLocationFixZVR toFix(const Location::Location& raw) {
    return KDLocationFixZVR{raw.latitude, raw.longitude, raw.speed,    raw.bearing,
                            raw.accuracy, raw.altitude,  raw.precision};
}

// The drive through a freshly started platform layer and location manager;
// satellite fixes stop at tunnelFrom and come back at tunnelTo, without any
// status event from the receiver.
HandoverRun driveThroughManager(const Track& track, size_t tunnelFrom, size_t tunnelTo,
                                Location::LocationSmoother::Kind smoother) {
    const std::string root = outputFolder() + "/platform";
    std::filesystem::create_directories(root);
    pal::setFileRoot(root);
    pal::resetSimulation();
    pal::useVirtualClock();
    Util::SingletonStorage::resetForNextPalCycle();
    pal::start();
    HandoverRun run;
    {
        PositioningServer server(track);
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:1a:2b:3c:4d:5e", "tunnel-cafe", -71}});
        pal::scriptCellInfo(pal::Answer::after(0), {true, 23011, 4021, "26201", "262"});
        pal::scriptSignalStrength(pal::Answer::after(0), true, -85);
        Startup::StartupData* startup = Startup::StartupData::getInstance();
        startup->setHost(Startup::StartupData::HOST_CELLID, server.url());
        startup->uuid = "bench";
        startup->startupReady = true;
        Location::LocationManager* manager = Location::LocationManager::getInstance();
        manager->setSmoother(smoother);
        Delivered delivered;
        manager->addLocationListener(&delivered);
        pal::postAppResumed();
        settle();
        const KDust start = kdGetTimeUST();
        for (size_t second = 0; second < track.truth.size(); ++second) {
            // Set before the clock moves: a timer firing on the way may ask at once.
            server.second = second;
            pal::advanceTime(1000000000ull);
            const size_t before = delivered.locations.size();
            if (second < tunnelFrom || second >= tunnelTo) {
                pal::injectLocationFix(toFix(track.raw[second]));
            }
            settle();
            run.perSecond.push_back(delivered.locations.size() > before
                                        ? delivered.locations.back()
                                        : Location::LocationFilterComplex::droppedFix());
        }
        manager->removeLocationListener(&delivered);
        run.delivered = delivered.locations;
        const KDust lastFix = start + tunnelFrom * 1000000000ull;
        for (size_t asked : server.askedAt()) {
            if (asked + 1 >= tunnelFrom && run.secondsToAsked < 0.0) {
                run.secondsToAsked = static_cast<double>(asked + 1) - static_cast<double>(tunnelFrom);
            }
        }
        for (size_t i = 0; i < delivered.locations.size(); ++i) {
            if (delivered.times[i] > lastFix &&
                delivered.locations[i].precision == Location::PrecisionNetwork) {
                run.secondsToNetworkPosition = static_cast<double>(delivered.times[i] - lastFix) / 1.0e9;
                break;
            }
        }
    }
    pal::shutdown();
    return run;
}

std::string secondsText(double seconds) {
    if (seconds < 0.0) {
        return "never";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f s", seconds);
    return text;
}

void printHandoverTable(const std::string& folder) {
    const double lat = 52.5163;
    const double lon = 13.3777;
    const size_t tunnelFrom = 60;
    const size_t tunnelTo = 120;
    Track track = makeTrack("tunnel drive", "tunnel", followLegs(lat, lon, {{180, 14.0, 90.0}}),
                            {3.0, 8.0f, 0.5, 3.0, 0.0}, 0.0, 8);
    std::printf(
        "Tunnel drive through the location manager: 14 m/s east, satellite fixes stop for %zu s without a "
        "status "
        "event;\nnetwork positions 40 m beside the road from a server on 127.0.0.1. RMS over every second, "
        "the "
        "position on the map against the truth.\n",
        tunnelTo - tunnelFrom);
    std::printf("%-10s %8s %8s   %-24s %-24s\n", "smoother", "RMS m", "back m", "last fix -> network asked",
                "last fix -> network position");
    std::vector<Location::Location> raw = track.raw;
    for (size_t i = tunnelFrom; i < tunnelTo; ++i) {
        raw[i] = Location::LocationFilterComplex::droppedFix();
    }
    const Quality rawQuality = measure(track, raw);
    std::printf("%-10s %8.2f %8.1f   %-24s %-24s\n", "raw", rawQuality.rmsPosition,
                largestBackwardJump(track, raw), "-", "-");
    std::vector<HandoverRun> runs;
    const char* names[] = {"chain", "Kalman"};
    for (Location::LocationSmoother::Kind kind :
         {Location::LocationSmoother::Chain, Location::LocationSmoother::Kalman}) {
        runs.push_back(driveThroughManager(track, tunnelFrom, tunnelTo, kind));
        const HandoverRun& run = runs.back();
        const Quality q = measure(track, run.perSecond);
        std::printf("%-10s %8.2f %8.1f   %-24s %-24s\n", names[kind], q.rmsPosition,
                    largestBackwardJump(track, run.perSecond), secondsText(run.secondsToAsked).c_str(),
                    secondsText(run.secondsToNetworkPosition).c_str());
    }
    std::printf("\n");
    track.raw = raw;
    writeSvg(folder + "/tunnel-independent.svg", track, runs[0].delivered, runs[1].delivered,
             "satellite fixes stop for a minute; network positions in the tunnel");
}

const std::vector<Location::Location>& drivingFixes() {
    static const std::vector<Location::Location> fixes = makeTracks(0.0)[2].raw;
    return fixes;
}

// The baseline: what every fix costs without filtering, a record built and
// converted to world coordinates.
void BM_RawRecord(benchmark::State& state) {
    const std::vector<Location::Location>& fixes = drivingFixes();
    size_t i = 0;
    for (auto _ : state) {
        Location::Location fix(static_cast<const Location::RawLocation&>(fixes[i++ % fixes.size()]));
        fix.initFromRaw();
        benchmark::DoNotOptimize(fix);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawRecord);

void BM_FilterChain(benchmark::State& state) {
    const std::vector<Location::Location>& fixes = drivingFixes();
    Location::LocationFilterAverage chain;
    size_t i = 0;
    for (auto _ : state) {
        Location::Location fix(static_cast<const Location::RawLocation&>(fixes[i++ % fixes.size()]));
        fix.time = i * 1000000000ull;
        fix.initFromRaw();
        benchmark::DoNotOptimize(chain.filter(fix));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterChain);

void BM_Kalman(benchmark::State& state) {
    const std::vector<Location::Location>& fixes = drivingFixes();
    Location::LocationFilterKalman kalman;
    size_t i = 0;
    for (auto _ : state) {
        Location::Location fix(static_cast<const Location::RawLocation&>(fixes[i++ % fixes.size()]));
        fix.initFromRaw();
        benchmark::DoNotOptimize(kalman.filter(fix));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Kalman);

}  // namespace

int main(int argc, char** argv) {
    pal::useVirtualClock();
    const std::string folder = outputFolder();
    std::printf(
        "Location filter quality: RMS position error in metres against ground truth, filtered as a share of "
        "raw;\ncourse: RMS error and the share of moving fixes that carry a course.\n\n");
    printQualityTable(folder, "independent from fix to fix", 0.0);
    printQualityTable(folder, "correlated over 5 s (Gauss-Markov)", 5.0);
    printHandoverTable(folder);
    std::printf("SVG tracks (black truth, red raw fixes, blue filter chain, green Kalman) written to %s\n\n",
                folder.c_str());
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.rate("BM_RawRecord");
    for (const char* name : {"BM_FilterChain", "BM_Kalman"}) {
        const double ours = reporter.rate(name);
        if (ours > 0.0 && raw > 0.0) {
            std::printf("%-16s %.2f times the cost of BM_RawRecord per fix\n", name, raw / ours);
        }
    }
    benchmark::Shutdown();
    return 0;
}
