ptf $
Manning n: $manning   $
