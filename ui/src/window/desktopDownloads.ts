// The desktop builds that a plain browser offers for download from the maker's server: the
// macOS installer at a fixed address, the Linux packages by the names that the update manifest
// gives them:
//   platforms["linux-x86_64"].packages = { deb: "orvane_0.3.0_amd64.deb",
//                                          archive: "orvane-0.3.0-linux-x86_64.tar.gz" }
// (file names in the manifest's folder, /dist/ on the maker's server).

import type { AvailableUpdate, OperatingSystem } from "../platform";

export type LinuxPackageKind = "deb" | "archive";

export interface LinuxPackage {
  kind: LinuxPackageKind;
  url: string;
}

const DIST = "/dist";
export const UPDATE_MANIFEST = `${DIST}/latest.json`;
const LINUX_PLATFORM_KEY = "linux-x86_64";
const PACKAGE_KINDS: readonly LinuxPackageKind[] = ["deb", "archive"];
/** A plain file name: the manifest may not point outside its folder. */
const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._+~-]*$/;

/** The macOS installer on the maker's server (the page's own origin by default). */
export function macInstallerUrl(makerServerUrl: string): string {
  return `${makerServerUrl}${DIST}/latest.dmg`;
}

/** The Linux packages that a manifest names, in the order .deb, archive; unknown entries are left out. */
export function linuxPackagesIn(manifest: unknown, makerServerUrl: string): LinuxPackage[] {
  const packages = field(field(field(manifest, "platforms"), LINUX_PLATFORM_KEY), "packages");
  const found: LinuxPackage[] = [];
  for (const kind of PACKAGE_KINDS) {
    const name = field(packages, kind);
    if (typeof name === "string" && FILE_NAME.test(name) && !name.includes("..")) {
      found.push({ kind, url: `${makerServerUrl}${DIST}/${encodeURIComponent(name)}` });
    }
  }
  return found;
}

/**
 * Where an installation that cannot update itself gets the new version: on macOS the
 * installer; on Linux the .deb for a system installation, the per-user archive otherwise (each
 * as the update names it); null when the update names none.
 */
export function downloadForInstallation(
  update: Pick<AvailableUpdate, "installation" | "packages">,
  system: OperatingSystem,
  makerServerUrl: string,
): string | null {
  if (system === "macos") return macInstallerUrl(makerServerUrl);
  const { deb, archive } = update.packages ?? {};
  return (update.installation === "system" ? deb : (archive ?? deb)) ?? null;
}

/** Reads the manifest from the maker's server; a failure is passed on. */
export async function readLinuxPackages(
  makerServerUrl: string,
  fetchJson: (url: string) => Promise<unknown>,
): Promise<LinuxPackage[]> {
  return linuxPackagesIn(await fetchJson(`${makerServerUrl}${UPDATE_MANIFEST}`), makerServerUrl);
}

function field(value: unknown, key: string): unknown {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  return (value as Record<string, unknown>)[key];
}
