// The header's offer of the desktop build in a plain browser: the installer for macOS, or for a
// Linux browser a menu of the packages that the maker's server lists in its update manifest.
import { ChevronDownIcon, DownloadIcon } from "@chakra-ui/icons";
import { Box, Button, Menu, MenuButton, MenuItem, MenuList, Tooltip } from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { useStore } from "../state/store";
import { macInstallerUrl, readLinuxPackages, type LinuxPackage } from "./desktopDownloads";
import { useServices } from "./services";
import { useSystemTexts } from "./systemTexts";

const accentOutline = {
  size: "sm",
  variant: "outline",
  color: "accent.400",
  borderColor: "accent.500",
  _hover: { bg: "rgba(168, 85, 247, 0.1)" },
} as const;

async function fetchJson(url: string): Promise<unknown> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response.json();
}

export function DownloadLink() {
  const { settings } = useServices();
  const makerServer = useStore(settings, (state) => state.addresses.makerServerUrl);
  const { caption, suffix, tooltip, packages: captions } = useSystemTexts().download;
  const [packages, setPackages] = useState<LinuxPackage[]>([]);

  useEffect(() => {
    if (captions === null) return;
    let current = true;
    readLinuxPackages(makerServer, fetchJson)
      .then((found) => current && setPackages(found))
      .catch((error: unknown) => console.error("Reading the desktop packages failed:", error));
    return () => {
      current = false;
    };
  }, [captions, makerServer]);

  const label = (
    <>
      {caption}
      <Box as="span" ml={1} fontSize="xs" color="fg.muted" fontWeight={400}>
        {suffix}
      </Box>
    </>
  );
  if (captions === null) {
    return (
      <Tooltip label={tooltip}>
        <Button
          as="a"
          href={macInstallerUrl(makerServer)}
          download
          leftIcon={<DownloadIcon />}
          {...accentOutline}
        >
          {label}
        </Button>
      </Tooltip>
    );
  }
  if (packages.length === 0) return null;
  return (
    <Menu>
      <Tooltip label={tooltip}>
        <MenuButton
          as={Button}
          leftIcon={<DownloadIcon />}
          rightIcon={<ChevronDownIcon />}
          data-testid="download-menu"
          {...accentOutline}
        >
          {label}
        </MenuButton>
      </Tooltip>
      <MenuList>
        {packages.map((found) => (
          <MenuItem key={found.kind} as="a" href={found.url} download>
            {captions[found.kind]}
          </MenuItem>
        ))}
      </MenuList>
    </Menu>
  );
}
