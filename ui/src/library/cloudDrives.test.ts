import { describe, expect, it } from "vitest";
import { isInGoogleDrive } from "./cloudDrives";

describe("whether the data folder lies in Google Drive", () => {
  const home = "/home/anna";
  it.each([
    ["macos", "/home/anna/Library/CloudStorage/GoogleDrive-a@b.c/My Drive/Velquist", true],
    ["macos", "/home/anna/Library/CloudStorage/GoogleDrive-a@b.c", true],
    ["macos", "/home/anna/Library/CloudStorage/OneDrive-Personal/Orvane", false],
    ["macos", "/home/anna/Library/CloudStorage/GoogleDrive-", false],
    ["macos", "/home/anna/GoogleDrive/Orvane", false],
    ["macos", "/home/anna/Orvane", false],
    ["linux", "/home/anna/GoogleDrive/Orvane", true],
    ["linux", "/home/anna/Insync/a@b.c/Google Drive/Orvane", true],
    ["linux", "/home/anna/Insync/a@b.c/Shared drives/Kelmor audio records", true],
    ["linux", "/home/anna/Insync/a@b.c/OneDrive/Orvane", false],
    ["linux", "/home/anna/Library/CloudStorage/GoogleDrive-a@b.c/My Drive", false],
    ["linux", "/home/anna/Orvane/GoogleDrive", false],
    ["linux", "/home/anna/GoogleDrive/../Orvane", false],
    ["linux", "/home/annabel/GoogleDrive/Orvane", false],
    ["linux", "/home/anna/Orvane", false],
  ] as const)("%s: %s → %s", (system, folder, inDrive) => {
    expect(isInGoogleDrive(folder, home, system)).toBe(inDrive);
  });
});
