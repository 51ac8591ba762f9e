/*
 * Checks buildPrompt's whole output byte for byte against a hand-written head, so any change to
 * the instruction wording, the taxonomy's terms or their order makes both tests fail.
 */
#include "services/ai/tag_prompt.h"

#include <string>

#include <gtest/gtest.h>

namespace mt::ai {
namespace {

// Written out by hand: the instruction, the nine dimension lines and the
// closing rules, before the metadata.
const std::string kHead =
    "You are an audio sample librarian. Classify the sample described below along these "
    "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
    "Pick the most specific applicable terms; omit a dimension entirely if nothing fits.\n\n"
    "category (Category): drum, kick, snare, rimshot, clap, tom, cymbal, crash, ride, hihat, "
    "closed-hihat, open-hihat, breakbeat, percussion, bongo, conga, shaker, tambourine, cowbell, "
    "djembe, tabla, timpani, gong, snap, woodblock, bell, chime, mallet, glockenspiel, "
    "vibraphone, xylophone, bass, sub, bassline, electric-bass, acoustic-bass, synth, lead, pad, "
    "pluck, arp, chord, keys, piano, grand-piano, electric-piano, rhodes, wurlitzer, clavinet, "
    "organ, harpsichord, accordion, guitar, acoustic-guitar, electric-guitar, nylon-guitar, "
    "strum, strings, violin, cello, ensemble, brass, trumpet, trombone, horn, saxophone, tuba, "
    "woodwind, flute, clarinet, harmonica, bagpipe, didgeridoo, vocal, male, female, choir, "
    "adlib, whistle, beatbox, fx, riser, sweep, impact, drop, drone, ambience, texture, foley, "
    "sci-fi, glitch, siren, alarm, noise, white-noise, pink-noise, weather, rain, storm, "
    "thunder\n"
    "genre (Genre): techno, melodic-techno, peak-time-techno, hard-techno, minimal-techno, "
    "dub-techno, industrial-techno, house, deep-house, tech-house, progressive-house, "
    "afro-house, bass-house, melodic-house, disco-house, trance, progressive-trance, psytrance, "
    "uplifting-trance, acid, hiphop, trap, drum-and-bass, liquid-dnb, neurofunk, jungle, "
    "jump-up, dubstep, riddim, melodic-dubstep, garage, breaks, hardstyle, downtempo, ambient, "
    "electronic, funk, jazz, rock, metal, pop, rnb, blues, folk, orchestral, world, "
    "experimental, reggae, gospel, retro, 8-bit\n"
    "character (Character): analog, digital, clean, dirty, lofi, punchy, warm, dark, bright, "
    "vintage, vinyl, arcade\n"
    "mood (Mood): euphoric, driving, hypnotic, chill, melancholic, uplifting, aggressive, "
    "dreamy, groovy, tense, playful, epic, raw, romantic, psychedelic\n"
    "effect (Effects): reverb, delay, echo, distorted, reversed, filtered, gated, dry, "
    "saturated, granular, phaser, flanger, sidechain, vocoder, tape, wah, overdrive\n"
    "technique (Playing Techniques): arpeggio, plucked, strummed, muted, legato, staccato, "
    "pizzicato, vibrato, glissando, fingered, picked\n"
    "structure (Song Structure): intro, outro, fill, riff, verse, bridge, build-up, breakdown\n"
    "gear (Gear): 808, 909, 707, 606, tb-303, juno, jupiter, moog, prophet, mpc, maschine, "
    "linndrum\n"
    "type (Type): loop, one-shot, stem, melody, groove, sequence, solo, layered, mono, poly, "
    "mix\n"
    "\nYou MAY also add up to 3 free lowercase words under \"descriptive\" for nuance not "
    "covered above (e.g. \"squelchy\", \"wonky\").\n"
    "Respond with ONLY a JSON object mapping dimension name -> array of chosen terms (plus "
    "optional \"descriptive\"), no prose, no code fences.\n\n";

// Every field is set, so every metadata line appears and the expected text pins each line's format
// and rounding.
TEST(BuildPrompt, EveryMetadataLineWhenMeasured) {
  SampleMeta s;
  s.Name = "Reese Bass 01.wav";
  // The trailing slash does not hide the last element: the prompt shows "Bass Loops".
  s.Folder = "/home/u/Samples/Bass Loops/";
  // Two decimals: this prints as 3.46s.
  s.Duration = 3.456;
  // Key and scale share one line, joined by a space: "F# minor".
  s.Key = "F#";
  s.Scale = "minor";
  // Rounded to a whole number: 173.6 prints as 174.
  s.BPM = 173.6;
  // Whole hertz as well: 1234.4 prints as 1234.
  s.Brightness = 1234.4;
  // Three decimals: 0.0126 prints as 0.013s.
  s.Attack = 0.0126;
  // These are set although never printed, so the test fails if RMS or ZCR ever reach the prompt.
  s.RMS = 0.3;
  s.ZCR = 0.1;
  // Printed as the word true.
  s.IsLoop = true;
  EXPECT_EQ(buildPrompt(s), kHead +
                                "Metadata:\n"
                                "- filename: Reese Bass 01.wav\n"
                                "- folder: Bass Loops\n"
                                "- duration: 3.46s\n"
                                "- key: F# minor\n"
                                "- bpm: 174\n"
                                "- brightness(centroid): 1234 Hz\n"
                                "- attack: 0.013s\n"
                                "- loop: true\n");
}

// A default SampleMeta has zero measures and empty strings, so only the filename, folder and loop
// lines remain.
TEST(BuildPrompt, UnmeasuredFieldsAreLeftOutAndAnEmptyFolderShowsADot) {
  SampleMeta s;
  // Folder stays empty, and paths::Base turns it into ".", which is not empty and so still gets a
  // folder line.
  s.Name = "kick.wav";
  // The loop line is written for false too, unlike the measures, which are skipped at zero.
  EXPECT_EQ(buildPrompt(s), kHead +
                                "Metadata:\n"
                                "- filename: kick.wav\n"
                                "- folder: .\n"
                                "- loop: false\n");
}

}  // namespace
}  // namespace mt::ai
